"""tarnxml.build: the command's builds, results as plain data, bad arguments,
progress on the calling thread, and a callback that stops the build."""

import dataclasses
import json
import os
import shutil
import threading

import pytest

import tarnxml
from conftest import contents, run_program, write_parts

VERSION = os.environ.get("TARNXML_VERSION")


def test_versions():
    assert tarnxml.__version__ == tarnxml.library_version()
    if VERSION:
        assert tarnxml.__version__ == VERSION


def broken(folder):
    os.makedirs(folder)
    with open(os.path.join(folder, "Broken.MORPart"), "w") as out:
        out.write('<DesignDocument name="Broken">\n<Instance\n')
    return folder


def every_kind(folder):
    """A job whose build warns of each kind: a missing document, a nameless
    instance, a document in a subfolder and one outside the folder, two
    documents of one name in two folders, an extension in other letter case
    and a name that cannot be carried."""
    job = os.path.join(folder + "-kinds", "job")
    os.makedirs(os.path.join(job, "sub"))
    os.makedirs(os.path.join(job, "right"))
    outside = os.path.join(folder + "-kinds", "elsewhere")
    os.makedirs(outside)
    for path in (os.path.join(job, "sub", "Bolt.MORPart"), os.path.join(job, "right", "Bolt.MORPart"),
                 os.path.join(outside, "Nut.MORPart")):
        with open(path, "w") as out:
            out.write('<DesignDocument name="%s"/>\n' % os.path.basename(path).split(".")[0])
    with open(os.path.join(job, "Bike.MORProduct"), "w") as out:
        out.write('<DesignDocument name="Bike">\n'
                  '  <Instance name="Gone.1" reference="Gone.MORPart"/>\n'
                  '  <Instance reference="sub/Bolt.MORPart"/>\n'
                  '  <Instance name="Bolt.2" reference="right/Bolt.MORPart"/>\n'
                  '  <Instance name="Nut.1" reference="../elsewhere/Nut.MORPart"/>\n'
                  '</DesignDocument>\n')
    with open(os.path.join(job, "a.morpart"), "w") as out:
        out.write("x")
    with open(os.fsencode(job) + b"/bad\xff.txt", "w") as out:
        out.write("x")
    return job


# Each case: how to make the folder, the keyword arguments and the same
# options for the program.
CASES = [
    ("structure", lambda f: f, dict(structure=True), ["--structure"]),
    ("flat", lambda f: f, dict(), []),
    ("trailing slash", lambda f: f + "//", dict(check=True), []),
    (
        "check with modes",
        lambda f: f,
        dict(check=True, update_child_mode="remove", update_object_mode="update-reference", time_modified=True),
        ["--update-child-mode", "remove", "--update-object-mode", "update-reference", "--time-modified"],
    ),
    ("strict with a warning", lambda f: f, dict(structure=True, strict=True), ["--structure", "--strict"]),
    ("broken part", lambda f: broken(f + "-broken"), dict(), []),
    ("every kind of warning", every_kind, dict(structure=True), ["--structure"]),
    ("missing folder", lambda f: f + "-missing", dict(), []),
    ("a file", lambda f: os.path.join(f, "README"), dict(), []),
]


@pytest.mark.parametrize("name,make,kwargs,options", CASES, ids=[c[0] for c in CASES])
def test_build_agrees_with_the_program(citybike, name, make, kwargs, options):
    folder = make(citybike)
    result = tarnxml.build(folder, **kwargs)
    command = "check" if kwargs.get("check") else "build"
    expected = run_program(command, *options, folder)

    assert result.ok == expected["ok"]
    assert result.folder == expected["folder"]
    assert result.document == expected["document"]
    assert result.counts == expected["counts"]
    assert result.instances_not_written == expected["counts"]["instances_not_written"]
    assert [m.to_dict() for m in result.messages] == expected["messages"]
    assert bool(result) == result.ok
    assert len(result.errors) == expected["counts"]["errors"]


def test_results_are_plain_data(citybike):
    result = tarnxml.build(citybike, structure=True)
    assert result.ok and result.document == citybike + "/TARNXML.xml"
    # json.dumps and dataclasses take them as they are.
    as_dict = dataclasses.asdict(result)
    assert json.loads(json.dumps(as_dict)) == result.to_dict()
    warning = result.messages[0]
    assert warning.kind == "missing-document" and warning.line == 10
    assert repr(warning).startswith("Message(severity='warning', file=")
    assert str(warning) == "warning: %s/CityBike.MORProduct:10: %s" % (citybike, warning.text)
    assert "BuildResult(ok=True" in repr(result)


def test_a_path_may_be_bytes_or_pathlike(citybike, tmp_path):
    import pathlib

    assert tarnxml.build(pathlib.Path(citybike), check=True).ok
    assert tarnxml.build(os.fsencode(citybike), check=True).ok
    # A folder whose name is not UTF-8: its bytes reach the library as they
    # are, and the paths come back as os.fsdecode spells them.
    odd = os.fsencode(str(tmp_path)) + b"/job\xff"
    shutil.copytree(citybike, os.fsdecode(odd))
    result = tarnxml.build(odd, structure=True)
    assert result.ok and os.fsencode(result.document) == odd + b"/TARNXML.xml"
    assert os.fsencode(result.messages[0].file).startswith(odd + b"/")
    assert tarnxml.read(odd).counts["parts"] == 8


BAD_ARGUMENTS = [
    (dict(folder=None), TypeError, "folder: expected a path"),
    (dict(folder=42), TypeError, "folder: expected a path"),
    (dict(folder=""), ValueError, "folder: an empty path"),
    (dict(update_child_mode="add-update"), ValueError, "update_child_mode: unknown mode 'add-update' (one of: remove, ignore)"),
    (dict(update_parameter_relation_mode="Remove"), ValueError, "(one of: remove, ignore)"),
    (dict(update_document_relation_mode=1), TypeError, "update_document_relation_mode: expected a mode name"),
    (
        dict(update_object_mode="remove"),
        ValueError,
        "update_object_mode: unknown mode 'remove' (one of: add-update, add-reference, reference, update-reference)",
    ),
    (dict(structure=1), TypeError, "structure: expected True or False"),
    (dict(progress="print"), TypeError, "progress: expected a callable"),
]


@pytest.mark.parametrize("kwargs,error,words", BAD_ARGUMENTS)
def test_bad_arguments_raise_before_anything_runs(citybike, kwargs, error, words):
    before = contents(citybike)
    arguments = dict(kwargs)
    folder = arguments.pop("folder", citybike)
    with pytest.raises(error) as raised:
        tarnxml.build(folder, **arguments)
    assert words in str(raised.value)
    assert contents(citybike) == before


def test_every_mode_name_is_taken(citybike):
    for argument, names in tarnxml.MODES.items():
        for name in names:
            assert tarnxml.build(citybike, check=True, **{argument: name}).ok, (argument, name)


def test_progress_comes_on_the_calling_thread_in_order(big_job):
    calls = []
    result = tarnxml.build(big_job, structure=True, progress=lambda phase, count: calls.append((phase, count, threading.get_ident())))
    assert result.ok
    assert {ident for _, _, ident in calls} == {threading.get_ident()}
    phases = [phase for phase, count, _ in calls if count == 0]
    assert phases == list(tarnxml.PHASES)
    for phase in tarnxml.PHASES:
        counts = [count for p, count, _ in calls if p == phase]
        assert counts == sorted(counts) and all(count % 256 == 0 for count in counts)
    # 3,001 documents read, three nodes and more for each part.
    assert len([1 for p, c, _ in calls if p == "building nodes"]) > 3 * 3000 // 256


class Stop(Exception):
    pass


def test_a_raising_callback_stops_the_build_at_that_report(big_job):
    """Stopped at every report in turn: the exception comes out of build,
    nothing is written, no temporary file is left, no report follows."""
    before = contents(big_job)
    total = []
    assert tarnxml.build(big_job, structure=True, check=True, progress=lambda p, c: total.append(p)).ok
    assert len(total) > 40
    for stop_at in list(range(1, 12)) + list(range(12, len(total) + 1, 7)) + [len(total)]:
        seen = []

        def progress(phase, count):
            seen.append(phase)
            if len(seen) == stop_at:
                raise Stop(stop_at)

        with pytest.raises(Stop) as raised:
            tarnxml.build(big_job, structure=True, progress=progress)
        assert raised.value.args == (stop_at,)
        assert len(seen) == stop_at
        assert contents(big_job) == before, stop_at


def test_a_build_after_a_stopped_one_runs_as_usual(big_job):
    def stop(phase, count):
        if phase == "building nodes" and count > 0:
            raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        tarnxml.build(big_job, progress=stop)
    result = tarnxml.build(big_job)
    assert result.ok and result.counts["parts"] == 3000


def test_a_folder_without_design_documents_fails_and_writes_nothing(tmp_path):
    folder = write_parts(tmp_path / "none", 0, product=False)
    before = contents(folder)
    result = tarnxml.build(folder)
    assert not result.ok and result.document is None
    assert result.counts["products"] is None and result.counts["errors"] >= 1
    assert contents(folder) == before
