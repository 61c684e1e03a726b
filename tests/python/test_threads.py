"""Builds on several threads run side by side: the lock is released."""

import concurrent.futures
import os

import tarnxml
from conftest import write_parts


def test_four_threads_build_and_agree(tmp_path):
    folders = [write_parts(tmp_path / ("job%d" % i), 1500) for i in range(4)]
    os.environ["tarnGen_CustomUuid"] = "fixed"
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda f: tarnxml.build(f, structure=True), folders))
    finally:
        del os.environ["tarnGen_CustomUuid"]
    assert all(result.ok for result in results)
    assert all(result.counts == results[0].counts for result in results)
    documents = set()
    for result in results:
        with open(result.document, "rb") as data:
            documents.add(data.read())
    assert len(documents) == 1
