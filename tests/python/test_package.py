"""The package as a whole: its namespace is its API, every result it gives
holds the types its fields declare, and its exceptions say the program's
words without the program's "error: "."""

import dataclasses
import os
import shutil
import typing

import pytest

import tarnxml
from conftest import program_error

# The private modules the package is made of: attributes of the package
# once imported, underscored as no part of the API.
PRIVATE_MODULES = {"_api", "_checks", "_core", "_errors", "_results"}


def test_the_namespace_holds_the_api_and_nothing_else():
    names = set(vars(tarnxml))
    dunders = {name for name in names if name.startswith("__") and name.endswith("__")}
    assert names - dunders - PRIVATE_MODULES == set(tarnxml.__all__) - dunders
    assert set(dir(tarnxml)) == names
    assert len(tarnxml.__all__) == len(set(tarnxml.__all__))
    everything = {}
    exec("from tarnxml import *", everything)
    assert set(everything) - {"__builtins__"} == set(tarnxml.__all__)
    for name in PRIVATE_MODULES:
        assert getattr(tarnxml, name).__name__ == "tarnxml." + name


def holds(value, hint):
    """Whether `value` is of the declared type `hint` (the hints the result
    classes use: plain classes, Optional, List, Tuple[X, ...], Dict, Any)."""
    origin, args = typing.get_origin(hint), typing.get_args(hint)
    if hint is typing.Any:
        return True
    if origin is typing.Union:
        return any(holds(value, each) for each in args)
    if origin is list:
        return isinstance(value, list) and all(holds(each, args[0]) for each in value)
    if origin is tuple:
        return isinstance(value, tuple) and all(holds(each, args[0]) for each in value)
    if origin is dict:
        return isinstance(value, dict) and all(holds(k, args[0]) and holds(v, args[1]) for k, v in value.items())
    if hint is type(None):
        return value is None
    if hint is int:
        return type(value) is int
    return isinstance(value, hint) and (not dataclasses.is_dataclass(hint) or typed(value))


def typed(record):
    hints = typing.get_type_hints(type(record))
    for field in dataclasses.fields(record):
        value = getattr(record, field.name)
        assert holds(value, hints[field.name]), (type(record).__name__, field.name, value)
    return True


def records(value):
    """Every result record in `value`, all the way down."""
    if dataclasses.is_dataclass(value):
        yield value
        for field in dataclasses.fields(value):
            yield from records(getattr(value, field.name))
    elif isinstance(value, (list, tuple)):
        for each in value:
            yield from records(each)


def test_every_result_holds_the_types_its_fields_declare(citybike, tmp_path):
    """A structure build and, of a copy with the frame renamed and another
    update mode, a second: the builds, views and comparisons between them
    give every result class there is."""
    first = tarnxml.build(citybike, structure=True)
    after = str(tmp_path / "after")
    shutil.copytree(citybike, after)
    with open(os.path.join(after, "Frame.MORPart")) as source:
        text = source.read()
    with open(os.path.join(after, "Frame.MORPart"), "w") as out:
        out.write(text.replace('name="Frame"', 'name="AlloyFrame"', 1))
    second = tarnxml.build(after, structure=True, update_child_mode="ignore")
    old, new = tarnxml.read(citybike), tarnxml.read(after)
    results = [first, second, old.tree(), old.bom(), old.bom(flat=True), old.where_used("Rim"),
               tarnxml.diff(old, new), tarnxml.bom_diff(old, new), tarnxml.bom_diff(old, new, flat=True)]
    seen = set()
    for record in records(results):
        assert typed(record)
        seen.add(type(record))
    exported = [getattr(tarnxml, name) for name in tarnxml.__all__]
    assert seen == {each for each in exported if isinstance(each, type) and dataclasses.is_dataclass(each)}
    # Changed nodes carry their items as a tuple, the others none.
    changed = tarnxml.diff(old, new).changed
    assert changed and all(node.items for node in changed)


def failures(tmp_path, citybike):
    """Calls that fail, each with the program's command that fails the same
    way: a document that is not there, one that does not hold together, a
    folder given to links, a name that nothing answers to."""
    broken = tmp_path / "broken.xml"
    broken.write_text('<TARNXML>\n<Product id="1">\n</TARNXML>\n')
    missing = str(tmp_path / "missing")
    assert tarnxml.build(citybike, structure=True).ok
    document = tarnxml.read(citybike)
    return [
        (lambda: tarnxml.read(missing), ("tree", missing)),
        (lambda: tarnxml.read(str(broken)), ("tree", str(broken))),
        (lambda: tarnxml.diff(str(broken), citybike), ("diff", str(broken), citybike)),
        (lambda: tarnxml.links([citybike]), ("links", citybike)),
        (lambda: document.where_used("rimm"), ("where-used", "rimm", citybike + "/TARNXML.xml")),
    ]


def test_an_exception_says_the_programs_error_without_its_prefix(tmp_path, citybike):
    for call, command in failures(tmp_path, citybike):
        with pytest.raises(tarnxml.DocumentError) as raised:
            call()
        expected = program_error(*command)
        assert str(raised.value) == expected, command
        assert not str(raised.value).startswith("error"), command
        # The message itself keeps its severity, as the program prints it.
        assert str(raised.value.messages[0]) == "error: " + expected, command
