"""Document.where_used and tarnxml.bom_diff: what the program's where-used
and diff --bom give, as plain data; totals exact up to 2**64 - 1 and refused
past it; nothing that answers raises NotFoundError with the nearest names."""

import os
import pickle
import re
import shutil

import pytest

import tarnxml
from conftest import run_program

MOST = 2**64 - 1


def camel(value):
    """A to_dict() value with the program's JSON names (unique_id ->
    uniqueId), all the way down."""
    if isinstance(value, dict):
        return {re.sub(r"_(\w)", lambda m: m.group(1).upper(), key): camel(item) for key, item in value.items()}
    if isinstance(value, list):
        return [camel(item) for item in value]
    return value


def edit(folder, name, old, new):
    path = os.path.join(folder, name)
    with open(path) as source:
        text = source.read()
    assert old in text, (name, old)
    with open(path, "w") as out:
        out.write(text.replace(old, new, 1))


@pytest.fixture
def built(citybike):
    assert tarnxml.build(citybike, structure=True).ok
    return citybike


@pytest.fixture
def revisions(citybike, tmp_path):
    """Two structure builds of the example job: in the newer one the frame
    part is renamed, a new part (a bell) and a second chain are placed, the
    seat post is removed from the saddle, and the crankset's instance (kept
    by its uuid) moved from the drivetrain to the bike."""
    crankset = '<Instance name="Crankset.1" reference="Crankset.MORPart"/>'
    kept = '<Instance name="Crankset.1" uuid="6d1e0c55-3a4b-4c2d-9e8f-7a6b5c4d3e2f" reference="Crankset.MORPart"/>'
    edit(citybike, "Drivetrain.MORProduct", crankset, kept)
    after = str(tmp_path / "after")
    shutil.copytree(citybike, after)
    edit(after, "Frame.MORPart", 'name="Frame"', 'name="AlloyFrame"')
    edit(after, "Drivetrain.MORProduct", kept, "")
    edit(after, "CityBike.MORProduct", '<Instance name="Frame.1"',
         kept + '\n  <Instance name="Spare.1" reference="Chain.MORPart"/>'
         '\n  <Instance name="Bell.1" reference="Bell.MORPart"/>\n  <Instance name="Frame.1"')
    with open(os.path.join(after, "Bell.MORPart"), "w") as out:
        out.write('<DesignDocument uuid="2e9d4c1a-5b6f-4a3e-8d7c-0f1e2d3c4b5a" name="Bell"/>\n')
    edit(after, "CityBike.MORProduct", '<Instance name="SeatPost.1" reference="SeatPost.MORPart"/>', "")
    for folder in (citybike, after):
        assert tarnxml.build(folder, structure=True).ok, folder
    return citybike, after


def lattice(path, levels, extra_bolts=0):
    """A written document of products L0..L{levels-1}: each places the next
    twice and the part Bolt once (the last only the Bolt), so L0 places the
    Bolt 2**levels - 1 times; `extra_bolts` more Bolts right under L0. The
    builder would write a copy of each product per path, so the document is
    written by hand, each product once."""
    def node(kind, id_, name, extra=""):
        return '<%s id="%s"><UniqueID External="U_%s"/><Name>%s</Name>%s</%s>' % (kind, id_, id_, name, extra, kind)

    nodes = []
    for level in range(levels):
        product = "L%d" % level
        nodes.append(node("Product", product, product, "<ID>%s</ID>" % product))
        places = ["L%d" % (level + 1)] * 2 if level + 1 < levels else []
        places += ["Bolt"] * (1 + (extra_bolts if level == 0 else 0))
        for copy, target in enumerate(places):
            nodes.append(node("ProductInst", "%s_%d" % (product, copy), "%s.%d" % (target, copy + 1),
                              "<Owned>%s</Owned><Instancing>%s</Instancing>" % (product, target)))
    nodes.append(node("Product", "Bolt", "Bolt", "<ID>Bolt</ID>"))
    nodes.append(node("Rep3DAggr", "RBolt", "Bolt", "<Owned>Bolt</Owned>"))
    with open(str(path), "w") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<TARNXML><ProductStructure>\n%s\n'
                  "</ProductStructure></TARNXML>\n" % "\n".join(nodes))
    return str(path)


# What to ask for, and what must answer: by name, by file name, by global
# identifier (taken from the document's tree); a product placed twice; a top
# product that nothing places.
WHEEL_UNIQUE_ID = object()
WHAT = [
    ("Rim", "Rim", 2),
    ("Rim.MORPart", "Rim", 2),
    (WHEEL_UNIQUE_ID, "Wheel", 2),
    ("Wheel", "Wheel", 2),
    ("SeatPost", "SeatPost", 1),
    ("CityBike", "CityBike", 0),
]


@pytest.mark.parametrize("what,name,total", WHAT)
def test_where_used_agrees_with_the_program(built, what, name, total):
    document = tarnxml.read(built)
    if what is WHEEL_UNIQUE_ID:
        what = next(entry.unique_id for entry in document.tree() if entry.name == "Wheel")
    result = document.where_used(what)
    expected = run_program("where-used", what, built)
    assert expected["ok"] is True
    assert camel(result.to_dict()) == {key: expected[key] for key in ("document", "what", "matches", "pathsLeftOut")}
    assert [match.name for match in result.matches] == [name]
    assert sum(use.total for use in result.matches[0].used_in) == total
    for use in result.matches[0].used_in:
        assert len(use.paths) == use.total and all(path[0] == use.product for path in use.paths)


def test_where_used_lists_at_most_path_limit_paths_and_counts_them_all(built):
    document = tarnxml.read(built)
    every = document.where_used("Rim").matches[0].used_in[0]
    assert every.total == 2 and len(every.paths) == 2
    limited = document.where_used("Rim", path_limit=1)
    use = limited.matches[0].used_in[0]
    assert use.total == 2 and use.paths == every.paths[:1]
    assert limited.paths_left_out == 1


def test_nothing_that_answers_raises_not_found_with_the_nearest_names(built):
    document = tarnxml.read(built)
    expected = run_program("where-used", "rimm", built)
    assert expected["ok"] is False
    with pytest.raises(tarnxml.NotFoundError) as raised:
        document.where_used("rimm")
    error = raised.value
    assert isinstance(error, tarnxml.DocumentError) and isinstance(error, LookupError)
    assert error.what == "rimm"
    assert error.nearest == expected["nearest"] and error.nearest[0] == "Rim"
    assert [m.text for m in error.messages] == [m["text"] for m in expected["messages"]]
    assert str(error) == "no part or product of %s is named rimm (did you mean %s?)" % (
        document.path, ", ".join(expected["nearest"]))
    # It crosses to another process whole, as a DocumentError does.
    again = pickle.loads(pickle.dumps(error))
    assert (type(again), str(again), again.messages, again.what, again.nearest) == (
        type(error), str(error), error.messages, error.what, error.nearest)


@pytest.mark.parametrize("flat", [False, True])
def test_bom_diff_agrees_with_the_program(revisions, flat):
    old, new = revisions
    result = tarnxml.bom_diff(old, tarnxml.read(new), flat=flat)
    expected = run_program("diff", "--bom", *(["--flat"] if flat else []), old, new)
    assert expected["ok"] is True
    del expected["version"], expected["ok"]
    assert camel(result.to_dict()) == expected
    assert result.same is False and result.flat is flat
    assert {change.change for change in result.changes} == {"added", "removed", "changed"}
    renamed = [c for c in result.changes if c.child != c.old_child]
    assert [(c.old_child, c.child) for c in renamed] == [("Frame", "AlloyFrame")]
    chains = [(c.product, c.old, c.new) for c in result.changes if c.child == "Chain"]
    assert chains == ([("CityBike", 1, 2)] if flat else [("CityBike", 0, 1)])
    if not flat:
        # The crankset's instance moved: both products' rows change, no
        # removal and addition.
        moved = {(c.product, c.old, c.new, tuple(c.moved_from), tuple(c.moved_to))
                 for c in result.changes if c.child == "Crankset"}
        assert moved == {("CityBike", 0, 1, ("Drivetrain",), ()), ("Drivetrain", 1, 0, (), ("CityBike",))}


def test_a_bill_of_materials_against_itself_is_the_same(built):
    document = tarnxml.read(built)
    for flat in (False, True):
        result = tarnxml.bom_diff(document, built, flat=flat)
        assert result.same and result.changes == []


def test_totals_are_exact_up_to_the_largest_and_refused_past_it(tmp_path):
    exact = tarnxml.read(lattice(tmp_path / "exact.xml", 64))
    used = exact.where_used("Bolt")
    expected = run_program("where-used", "Bolt", exact.path)
    assert camel(used.to_dict())["matches"] == expected["matches"]
    assert used.matches[0].used_in[0].total == MOST
    assert used.paths_left_out == expected["pathsLeftOut"] == MOST - tarnxml.WHERE_USED_PATHS
    assert len(used.matches[0].used_in[0].paths) == tarnxml.WHERE_USED_PATHS
    assert tarnxml.bom_diff(exact, exact, flat=True).same

    past = tarnxml.read(lattice(tmp_path / "past.xml", 64, extra_bolts=1))
    for call, program in [
        (lambda: past.where_used("Bolt"), ("where-used", "Bolt", past.path)),
        (lambda: tarnxml.bom_diff(exact, past, flat=True), ("diff", "--bom", "--flat", exact.path, past.path)),
    ]:
        with pytest.raises(tarnxml.DocumentError) as raised:
            call()
        assert not isinstance(raised.value, tarnxml.NotFoundError)
        refused = run_program(*program)
        assert refused["ok"] is False
        assert [(m.file, m.text) for m in raised.value.messages] == [
            (m["file"], m["text"]) for m in refused["messages"] if m["severity"] == "error"]
        assert '"Bolt" is placed more than %d times in the product "L0"' % MOST in str(raised.value)
    # Not flat, each product's own rows are small: the revision compares.
    assert [c.to_dict() for c in tarnxml.bom_diff(exact, past).changes] == [{
        "change": "changed", "product": "L0", "product_unique_id": "U_L0",
        "child": "Bolt", "old_child": "Bolt", "child_unique_id": "U_Bolt",
        "kind": "part", "old": 1, "new": 2, "moved_from": [], "moved_to": []}]


@pytest.mark.parametrize("call,error,words", [
    (lambda d: d.where_used(None), TypeError, "what: expected a name"),
    (lambda d: d.where_used(b"Rim"), TypeError, "what: expected a name"),
    (lambda d: d.where_used("Rim", path_limit=0), ValueError, "path_limit"),
    (lambda d: d.where_used("Rim", path_limit=True), TypeError, "path_limit"),
    (lambda d: d.where_used("Rim", path_limit=2.5), TypeError, "path_limit"),
    (lambda d: d.where_used("Rim\udcff"), ValueError, "what:"),
    (lambda d: tarnxml.bom_diff(d, d, flat="yes"), TypeError, "flat"),
    (lambda d: tarnxml.bom_diff(None, d), TypeError, "old: expected a path"),
    (lambda d: tarnxml.bom_diff(d, 3), TypeError, "new: expected a path"),
])
def test_bad_arguments_raise(built, call, error, words):
    with pytest.raises(error) as raised:
        call(tarnxml.read(built))
    assert words in str(raised.value)
