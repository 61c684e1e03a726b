"""tarnxml.read, Document.tree/bom and tarnxml.diff: what the program's
tree, bom and diff give, as plain data; bad documents raise DocumentError."""

import json
import os
import pickle
import shutil

import pytest

import tarnxml
from conftest import run_program

TREE_KEYS = {"unique_id": "uniqueId"}


def as_json(row, renames=TREE_KEYS):
    """A row's dict with the program's JSON names."""
    return {renames.get(key, key): value for key, value in row.to_dict().items()}


@pytest.fixture
def two_builds(citybike, tmp_path):
    """The example job built flat and, from a copy, in structure mode with
    an update mode: documents that differ in nodes, items and modes."""
    os.environ["tarnGen_CustomUuid"] = "views"
    try:
        other = str(tmp_path / "other")
        shutil.copytree(citybike, other)
        assert tarnxml.build(citybike).ok
        assert tarnxml.build(other, structure=True, update_child_mode="ignore").ok
    finally:
        del os.environ["tarnGen_CustomUuid"]
    return citybike, other


def test_read_gives_the_counts_of_the_build(citybike):
    built = tarnxml.build(citybike, structure=True)
    document = tarnxml.read(citybike)
    assert document.path == citybike + "/TARNXML.xml"
    assert document.counts == {key: built.counts[key] for key in document.counts}
    assert tarnxml.read(built.document).counts == document.counts
    assert repr(document).startswith("Document(path=")


@pytest.mark.parametrize("structure", [True, False])
def test_tree_agrees_with_the_program(citybike, structure):
    assert tarnxml.build(citybike, structure=structure).ok
    entries = tarnxml.read(citybike).tree()
    expected = run_program("tree", citybike)
    assert [as_json(entry) for entry in entries] == expected["entries"]
    assert entries[0].level == 0 and entries[0].instance is None


@pytest.mark.parametrize("flat", [False, True])
def test_bom_agrees_with_the_program(citybike, flat):
    assert tarnxml.build(citybike, structure=True).ok
    rows = tarnxml.read(citybike).bom(flat=flat)
    expected = run_program("bom", *(["--flat"] if flat else []), citybike)
    assert [as_json(row) for row in rows] == expected["rows"]
    assert json.loads(json.dumps([row.to_dict() for row in rows])) == [row.to_dict() for row in rows]


@pytest.mark.parametrize("times", [False, True])
def test_diff_agrees_with_the_program(two_builds, times):
    old, new = two_builds
    result = tarnxml.diff(old, tarnxml.read(new), times=times)
    expected = run_program("diff", *(["--times"] if times else []), old, new)
    assert result.same is expected["same"] is False
    assert result.old == expected["old"] and result.new == expected["new"]
    node = lambda n: {"kind": n.kind, "name": n.name, "uniqueId": n.unique_id, "file": n.file, "parent": n.parent}
    assert [node(n) for n in result.added] == expected["added"]
    assert [node(n) for n in result.removed] == expected["removed"]
    assert [dict(node(n), oldParent=n.old_parent) for n in result.moved] == expected["moved"]
    assert [dict(node(n), items=[i.to_dict() for i in n.items]) for n in result.changed] == expected["changed"]
    assert [m.to_dict() for m in result.modes] == expected["modes"]
    assert {"added": result.files_added, "removed": result.files_removed} == expected["files"]
    assert result.modes[0].name == "updateChildMode"


def test_a_document_against_itself_is_the_same(citybike):
    assert tarnxml.build(citybike, structure=True).ok
    document = tarnxml.read(citybike)
    result = tarnxml.diff(document, document)
    assert result.same and not (result.added or result.removed or result.moved or result.changed)


def bad_documents(tmp_path):
    other = tmp_path / "other.xml"
    other.write_text('<?xml version="1.0"?>\n<Other/>\n')
    broken = tmp_path / "broken.xml"
    broken.write_text('<?xml version="1.0"?>\n<TARNXML>\n')
    return [
        (str(tmp_path / "missing.xml"), "missing.xml"),
        (str(tmp_path), "TARNXML.xml"),  # a folder without a document
        (str(other), "other.xml"),
        (str(broken), "broken.xml"),
    ]


def test_bad_documents_raise_document_error(tmp_path, citybike):
    for path, named in bad_documents(tmp_path):
        with pytest.raises(tarnxml.DocumentError) as raised:
            tarnxml.read(path)
        assert raised.value.messages, path
        assert named in str(raised.value), (path, str(raised.value))
        assert all(m.severity == "error" for m in raised.value.messages)
        again = pickle.loads(pickle.dumps(raised.value))
        assert (again.messages, str(again)) == (raised.value.messages, str(raised.value))
        # diff and bom_diff read their paths the same way
        for compare in (tarnxml.diff, tarnxml.bom_diff):
            with pytest.raises(tarnxml.DocumentError) as raised:
                compare(path, citybike)
            assert named in str(raised.value), (compare, path, str(raised.value))


@pytest.mark.parametrize("call", [
    lambda: tarnxml.read(None),
    lambda: tarnxml.read(3),
    lambda: tarnxml.diff(None, "x"),
    lambda: tarnxml.diff("x", 1.5),
])
def test_a_path_that_is_not_a_path_is_a_type_error(call):
    with pytest.raises(TypeError):
        call()


def links_cases(tmp_path):
    """Paths given to links: what the program refuses (a folder, a file
    that is not there, next to one that is) and a listing it accepts, whose
    target is missing."""
    job = tmp_path / "links"
    job.mkdir(parents=True)
    (job / "Bike.MORProduct").write_text(
        '<DesignDocument name="Bike"><Instance name="Gone.1" reference="Gone.MORPart"/></DesignDocument>\n')
    bike = str(job / "Bike.MORProduct")
    missing = str(job / "Missing.MORPart")
    return {
        "folder": [str(job)],
        "missing": [missing],
        "missing beside a file": [bike, missing],
        "a missing target": [bike],
    }


def test_links_refuses_what_the_program_refuses(tmp_path):
    for name, paths in links_cases(tmp_path).items():
        program = run_program("links", *paths)
        if program["ok"]:
            listed = tarnxml.links(paths)
            assert listed == [(f["path"], f["exists"]) for f in program["files"]], name
            continue
        with pytest.raises(tarnxml.DocumentError) as raised:
            tarnxml.links(paths)
        errors = [m for m in program["messages"] if m["severity"] == "error"]
        assert errors, name
        got = [(m.severity, m.file, m.line, m.text) for m in raised.value.messages]
        assert got == [(m["severity"], m["file"], m["line"], m["text"]) for m in errors], name
    folder = links_cases(tmp_path / "again")
    with pytest.raises(tarnxml.DocumentError) as raised:
        tarnxml.links(folder["folder"])
    # The command's own words, without its "tarnxml: error: ".
    assert raised.value.messages[0].text == folder["folder"][0] + " is a folder; links takes design documents"
