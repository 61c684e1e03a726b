"""Fixtures of the module's tests: job folders in a scratch folder, the
program beside the module (to compare with), and a folder's contents."""

import os
import shutil
import subprocess
import json
import sys

import pytest

SOURCE_DIR = os.environ.get("TARNXML_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLE = os.path.join(SOURCE_DIR, "examples", "citybike")


@pytest.fixture
def citybike(tmp_path):
    """A copy of the example job, with its earlier TARNXML.xml."""
    folder = tmp_path / "citybike"
    shutil.copytree(EXAMPLE, folder)
    return str(folder)


def write_parts(folder, parts, product=True):
    """A product placing `parts` parts, with uuids, and the parts."""
    os.makedirs(folder, exist_ok=True)
    lines = ['<DesignDocument uuid="00000000-0000-4000-8000-000000000001" name="Bike">']
    for i in range(parts):
        name = "Part%05d" % i
        lines.append('  <Instance name="%s.1" reference="%s.MORPart"/>' % (name, name))
        with open(os.path.join(folder, name + ".MORPart"), "w") as out:
            out.write('<DesignDocument uuid="00000000-0000-4000-8000-%012d" name="%s"/>\n' % (i + 2, name))
    lines.append("</DesignDocument>")
    if product:
        with open(os.path.join(folder, "Bike.MORProduct"), "w") as out:
            out.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "TARNXML.xml"), "w") as out:
        out.write("<TARNXML>the earlier document</TARNXML>\n")
    return str(folder)


@pytest.fixture
def big_job(tmp_path):
    """A product placing 3,000 parts: every phase reports many counts."""
    return write_parts(tmp_path / "big", 3000)


def contents(folder):
    """Every entry of the folder, hidden ones too, with its bytes."""
    found = {}
    for name in os.listdir(folder):
        path = os.path.join(folder, name)
        with open(path, "rb") as data:
            found[name] = data.read()
    return found


def run_program(*args):
    """The tarnxml program's JSON for `args` (it is given --json)."""
    program = os.environ.get("TARNXML_PROGRAM") or shutil.which("tarnxml")
    if not program:
        pytest.skip("no tarnxml program to compare with")
    done = subprocess.run([program, *args, "--json"], capture_output=True, text=True)
    return json.loads(done.stdout)


def program_error(*args):
    """The first error line the tarnxml program prints for `args`, without
    its "tarnxml: error: "."""
    program = os.environ.get("TARNXML_PROGRAM") or shutil.which("tarnxml")
    if not program:
        pytest.skip("no tarnxml program to compare with")
    done = subprocess.run([program, *args], capture_output=True, text=True)
    prefix = "tarnxml: error: "
    errors = [line[len(prefix):] for line in done.stderr.splitlines() if line.startswith(prefix)]
    assert done.returncode != 0 and errors, (args, done.returncode, done.stderr)
    return errors[0]
