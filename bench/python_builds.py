"""Builds each folder given in structure mode through the Python package:
one after the other, or each on its own thread of a ThreadPoolExecutor.

    python3 python_builds.py sequential|threads FOLDER...
"""

import concurrent.futures
import sys

import tarnxml


def build(folder):
    result = tarnxml.build(folder, structure=True)
    if not result.ok:
        sys.exit("python_builds: %s: %s" % (folder, result.errors[0] if result.errors else "failed"))
    return result.counts["files"]


def main():
    how, folders = sys.argv[1], sys.argv[2:]
    if how == "sequential":
        counts = [build(folder) for folder in folders]
    elif how == "threads":
        with concurrent.futures.ThreadPoolExecutor(max_workers=len(folders)) as pool:
            counts = list(pool.map(build, folders))
    else:
        sys.exit("python_builds: sequential or threads, not %r" % how)
    if len(set(counts)) != 1:
        sys.exit("python_builds: the builds disagree: %r" % counts)


main()
