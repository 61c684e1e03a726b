"""The package's types hold: the package itself checks under mypy --strict,
a script that uses it right checks, and wrong calls are caught."""

import os
import shutil
import subprocess
import sys

import pytest

import tarnxml

GOOD = '''
import tarnxml

result: tarnxml.BuildResult = tarnxml.build("job", structure=True, update_object_mode="add-update")
texts: list[str] = [message.text for message in result.messages]
document = tarnxml.read("job")
total: int = sum(row.quantity for row in document.bom(flat=True))
changes: tarnxml.Diff = tarnxml.diff(document, "other", times=True)
listed: list[tuple[str, bool]] = tarnxml.links(["a.MORDrawing"])
used: tarnxml.WhereUsed = document.where_used("Rim", path_limit=100)
paths: list[list[str]] = [path for match in used.matches for use in match.used_in for path in use.paths]
rows: tarnxml.BomDiff = tarnxml.bom_diff("job", document, flat=True)
moved: list[str] = [name for change in rows.changes for name in change.moved_from]
try:
    document.where_used("rimm")
except tarnxml.NotFoundError as error:
    nearest: list[str] = error.nearest
print(changes.same, total, texts, listed, paths, moved, tarnxml.library_version(), tarnxml.__version__)
'''

# Each a wrong call and the line mypy must flag.
BAD = [
    'tarnxml.build("job", structure="yes")',
    'tarnxml.build("job", True)',
    'tarnxml.build("job", progress=3)',
    'x: int = tarnxml.read("job").path',
    'tarnxml.read("job").bom(flat=True)[0].quantity.upper()',
    'tarnxml.read("job").where_used("Rim", 5)',
    'tarnxml.read("job").where_used(b"Rim")',
    'tarnxml.bom_diff("old", "new", True)',
    'x: str = tarnxml.bom_diff("old", "new").changes[0].new',
]


def mypy(tmp_path, name, source):
    if subprocess.run([sys.executable, "-m", "mypy", "--version"], capture_output=True).returncode != 0:
        pytest.skip("mypy is not installed (scripts/setup --test installs it)")
    script = tmp_path / name
    script.write_text(source)
    package = os.path.dirname(os.path.dirname(tarnxml.__file__))
    environment = dict(os.environ, MYPYPATH=package)
    return subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull, str(script)],
        capture_output=True, text=True, env=environment, cwd=str(tmp_path),
    )


def test_a_right_script_checks(tmp_path):
    done = mypy(tmp_path, "good.py", GOOD)
    assert done.returncode == 0, done.stdout + done.stderr


def test_wrong_calls_are_caught(tmp_path):
    source = "import tarnxml\n" + "".join(line + "\n" for line in BAD)
    done = mypy(tmp_path, "bad.py", source)
    flagged = {int(line.split(":")[1]) for line in done.stdout.splitlines() if ": error:" in line}
    assert flagged == set(range(2, 2 + len(BAD))), done.stdout


def test_the_package_checks_strictly(tmp_path):
    if subprocess.run([sys.executable, "-m", "mypy", "--version"], capture_output=True).returncode != 0:
        pytest.skip("mypy is not installed (scripts/setup --test installs it)")
    package = os.path.dirname(os.path.dirname(tarnxml.__file__))
    done = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--no-incremental", "--cache-dir", os.devnull, "-p", "tarnxml"],
        capture_output=True, text=True, env=dict(os.environ, MYPYPATH=package), cwd=str(tmp_path),
    )
    assert done.returncode == 0, done.stdout + done.stderr
