"""Build XML exchange documents from folders of design files, from Python.

The module runs libtarnxml in the interpreter's process: the same builds as
the ``tarnxml`` command, with its option names, mode names and message kinds,
and results as plain data.

>>> import tarnxml
>>> result = tarnxml.build("job", structure=True)
>>> result.ok, result.document
(True, 'job/TARNXML.xml')
>>> for message in result.messages:
...     print(message)

A build releases the interpreter's lock while it runs, so builds on several
threads run side by side. Ctrl-C stops a running build (nothing is written)
and raises KeyboardInterrupt.
"""

from __future__ import annotations

import dataclasses
import os
from typing import Any, Callable, Dict, Iterable, List, Optional, Tuple, Union

from . import _core

__all__ = [
    "__version__",
    "library_version",
    "build",
    "links",
    "read",
    "diff",
    "bom_diff",
    "BuildResult",
    "BomChange",
    "BomDiff",
    "BomRow",
    "Diff",
    "DiffItem",
    "DiffNode",
    "Document",
    "DocumentError",
    "Message",
    "ModeChange",
    "NotFoundError",
    "ProductUse",
    "TreeEntry",
    "WhereUsed",
    "WhereUsedMatch",
    "MODES",
    "PHASES",
    "WHERE_USED_PATHS",
]

#: The version of the library the module was built with.
__version__: str = _core.HEADER_VERSION

#: What the progress callback is told a build is doing, in their order.
PHASES: Tuple[str, ...] = ("listing", "reading design documents", "building nodes", "writing")

_REMOVE_IGNORE = {"remove": 1, "ignore": 2}
_OBJECT_MODES = {"add-update": 1, "add-reference": 2, "reference": 3, "update-reference": 4}

#: The mode names each mode argument of build() takes, as the command's
#: options take them, in the order of their values.
MODES: Dict[str, Tuple[str, ...]] = {
    "update_child_mode": tuple(_REMOVE_IGNORE),
    "update_parameter_relation_mode": tuple(_REMOVE_IGNORE),
    "update_document_relation_mode": tuple(_REMOVE_IGNORE),
    "update_object_mode": tuple(_OBJECT_MODES),
}

PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


def library_version() -> str:
    """The version of the libtarnxml the module runs with, "MAJOR.MINOR.PATCH".

    It differs from ``__version__`` only when the shared library was replaced
    after the module was built.
    """
    return _core.library_version()


class _Row:
    """What the result classes share: a readable repr and a plain dict."""

    def to_dict(self) -> Dict[str, Any]:
        """The fields as a dict of plain values (``json.dumps`` takes it)."""
        return dataclasses.asdict(self)


@dataclasses.dataclass(frozen=True)
class Message(_Row):
    """One message of a run: a warning, or a reason it failed.

    ``severity`` is "error" or "warning"; ``file`` the file it is about and
    ``line`` the line in it (None where it names none); ``text`` what
    happened, without file and line; ``kind`` a warning's kind by the names of
    the command's JSON ("missing-document", "outside-folder", "subfolder",
    "letter-case", "identity-clash", "no-uuid", "no-name", "skipped-file",
    "case-mismatch", "system-file", "mode-change", "other"), None for an error.
    ``str()`` gives the line the command prints, without its "tarnxml: ".
    """

    severity: str
    file: Optional[str]
    line: Optional[int]
    text: str
    kind: Optional[str]

    def __str__(self) -> str:
        where = ""
        if self.file is not None:
            where = self.file + (":%d" % self.line if self.line is not None else "") + ": "
        return "%s: %s%s" % (self.severity, where, self.text)


@dataclasses.dataclass(frozen=True)
class BuildResult(_Row):
    """What a build (or a check) of one folder gave.

    ``ok``: the document was written (for a check: would be). ``folder``:
    the folder as the command names it (no trailing slash; by its absolute
    path when dots name it). ``document``:
    the path written (for a check, the one that would be written); None when
    the build failed. ``counts``: the keys of the command's JSON counts
    (products, parts, instances, drawings, processes, documents, files, each
    None on failure; distinct, the products, parts, drawings and processes
    counted once each however often they are placed, a dict, None on failure;
    instances_not_written; warnings; errors).
    ``instances_not_written``: the instance nodes a flat build leaves out (0
    in structure mode, None when unknown). ``messages``: every warning and,
    on failure, the reasons, in the order they arose. ``excluded``: the files
    the exclusions left out. ``earlier_document``: for a build that failed,
    the document an earlier build left in the folder (None when there is
    none, or the build succeeded), so that it is not taken for current.
    """

    ok: bool
    folder: str
    document: Optional[str]
    check: bool
    counts: Dict[str, Any]
    instances_not_written: Optional[int]
    messages: List[Message]
    excluded: List[str] = dataclasses.field(default_factory=list)
    earlier_document: Optional[str] = None

    @property
    def errors(self) -> List[Message]:
        """The messages that are errors."""
        return [m for m in self.messages if m.severity == "error"]

    @property
    def warnings(self) -> List[Message]:
        """The messages that are warnings."""
        return [m for m in self.messages if m.severity == "warning"]

    def __bool__(self) -> bool:
        return self.ok


class DocumentError(Exception):
    """A document that cannot be read; ``messages`` are the reasons.

    ``str()`` of the exception gives the first reason.
    """

    def __init__(self, messages: List[Message]) -> None:
        self.messages: List[Message] = list(messages)
        super().__init__(str(self.messages[0]) if self.messages else "the document cannot be read")

    def __reduce__(self) -> Tuple[Any, ...]:
        # Made again from its messages, so that it crosses to another
        # process (a ProcessPoolExecutor) whole.
        return (type(self), (self.messages,))


class NotFoundError(DocumentError, LookupError):
    """No part or product of a document answers to what was asked
    (``Document.where_used``). ``what`` is what was asked for, ``nearest``
    up to three of the document's names nearest to it, nearest first; the
    one message says the same, as ``tarnxml where-used`` prints it."""

    def __init__(self, messages: List[Message], what: str, nearest: List[str]) -> None:
        super().__init__(messages)
        self.what: str = what
        self.nearest: List[str] = list(nearest)

    def __reduce__(self) -> Tuple[Any, ...]:
        return (type(self), (self.messages, self.what, self.nearest))


def _path(value: Any, what: str) -> str:
    """A path argument as text (str, bytes or os.PathLike; any bytes of the
    file system, as os.fsdecode gives them); TypeError else. The library
    gets it back as its bytes (os.fsencode)."""
    if isinstance(value, (str, bytes, os.PathLike)):
        path = os.fspath(value)
        if isinstance(path, bytes):
            path = os.fsdecode(path)
        if path == "":
            raise ValueError("%s: an empty path" % what)
        if "\0" in path:
            raise ValueError("%s: a path holding a NUL character" % what)
        return path
    raise TypeError("%s: expected a path (str, bytes or os.PathLike), not %s" % (what, type(value).__name__))


def _flag(value: Any, what: str) -> bool:
    if not isinstance(value, bool):
        raise TypeError("%s: expected True or False, not %s" % (what, type(value).__name__))
    return value


def _mode(value: Optional[str], what: str, names: Dict[str, int]) -> int:
    """A mode name as its value (None: 0); ValueError names the good ones."""
    if value is None:
        return 0
    if not isinstance(value, str):
        raise TypeError("%s: expected a mode name (one of: %s), not %s" % (what, ", ".join(names), type(value).__name__))
    if value not in names:
        raise ValueError("%s: unknown mode '%s' (one of: %s)" % (what, value, ", ".join(names)))
    return names[value]


def _named_folder(folder: str) -> str:
    """A folder as the command names it: without trailing slashes, and by
    its absolute path when dots name it (".", "..", "job/..")."""
    named = folder
    while len(named) > 1 and named.endswith("/"):
        named = named[:-1]
    if named in (".", "..") or named.endswith("/.") or named.endswith("/.."):
        named = os.path.normpath(os.path.abspath(named))
    return named


def _document_of(folder: str) -> str:
    """The path of a named folder's document."""
    return folder + ("TARNXML.xml" if folder.endswith("/") else "/TARNXML.xml")


def _messages(raw: Iterable[Tuple[str, Optional[str], Optional[int], str, Optional[str]]]) -> List[Message]:
    return [Message(*each) for each in raw]


def build(
    folder: PathArg,
    *,
    structure: Optional[bool] = None,
    time_modified: Optional[bool] = None,
    suffix_ids: Optional[bool] = None,
    update_child_mode: Optional[str] = None,
    update_parameter_relation_mode: Optional[str] = None,
    update_document_relation_mode: Optional[str] = None,
    update_object_mode: Optional[str] = None,
    strict: bool = False,
    check: bool = False,
    config: bool = True,
    exclude: Iterable[str] = (),
    progress: Optional[Callable[[str, int], Any]] = None,
) -> BuildResult:
    """Builds the exchange document of ``folder``, ``folder/TARNXML.xml``.

    The arguments are the options of ``tarnxml build``: ``structure`` walks
    and writes the instances; ``time_modified`` gives nodes their files'
    modification times; ``suffix_ids`` suffixes the "ID" items too; the four
    modes take the command's mode names (``MODES`` lists them); ``strict``
    makes a warning fail the build; ``check`` takes every step but the write,
    so nothing in the folder changes.

    The folder's ``.tarnxml.toml`` (tarnxml-config(5)) is read as the
    command reads it: an option left at None takes the value the settings
    give (off, or the attribute left out, when they give none), and one
    given wins; the settings' exclusions and severities apply, with the
    globs of ``exclude`` added; ``config=False`` leaves the file unread. A
    settings file that is refused builds nothing (``ok`` False, the reasons
    in the messages). A flat build over a document that holds instances,
    when neither the arguments nor the settings say the mode, warns (kind
    ``mode-change``; fatal when ``strict``).

    ``progress``, when given, is called as ``progress(phase, count)`` on the
    calling thread while the build runs: ``count`` 0 when a phase of
    ``PHASES`` begins, then every 256 items of it. An exception it raises
    stops the build, which writes nothing, and is raised from ``build`` once
    the build has ended. Ctrl-C does the same with KeyboardInterrupt.

    A build that runs and fails gives a BuildResult with ``ok`` False and the
    reasons in its messages (an earlier document stays as it was); a bad
    argument raises TypeError or ValueError before anything runs.
    """
    path = _named_folder(_path(folder, "folder"))
    flags = {
        name: _flag(value, name)
        for name, value in (
            ("strict", strict),
            ("check", check),
            ("config", config),
        )
    }
    # -1: not given, the folder's settings decide.
    switches = [
        -1 if value is None else int(_flag(value, name))
        for name, value in (("structure", structure), ("time_modified", time_modified), ("suffix_ids", suffix_ids))
    ]
    modes = [
        -1 if value is None else _mode(value, name, names)
        for value, name, names in (
            (update_child_mode, "update_child_mode", _REMOVE_IGNORE),
            (update_parameter_relation_mode, "update_parameter_relation_mode", _REMOVE_IGNORE),
            (update_document_relation_mode, "update_document_relation_mode", _REMOVE_IGNORE),
            (update_object_mode, "update_object_mode", _OBJECT_MODES),
        )
    ]
    if isinstance(exclude, (str, bytes)):
        raise TypeError("exclude: expected globs (a list of str), not one %s" % type(exclude).__name__)
    globs = list(exclude)
    for glob in globs:
        if not isinstance(glob, str):
            raise TypeError("exclude: expected globs (str), not %s" % type(glob).__name__)
    if progress is not None and not callable(progress):
        raise TypeError("progress: expected a callable taking (phase, count), not %s" % type(progress).__name__)

    raw = _core.build(
        os.fsencode(path),
        switches[0],
        switches[1],
        switches[2],
        modes[0],
        modes[1],
        modes[2],
        modes[3],
        flags["strict"],
        flags["check"],
        flags["config"],
        globs,
        progress,
    )
    messages = _messages(raw["messages"])
    known = raw["counts"]
    counts: Dict[str, Any] = {
        key: (known[key] if known is not None else None)
        for key in ("products", "parts", "instances", "drawings", "processes", "documents", "files", "distinct")
    }
    counts["instances_not_written"] = raw["instances_not_written"]
    counts["warnings"] = sum(1 for m in messages if m.severity == "warning")
    counts["errors"] = sum(1 for m in messages if m.severity == "error")
    return BuildResult(
        ok=raw["ok"],
        folder=path,
        document=_document_of(path) if raw["ok"] else None,
        check=flags["check"],
        counts=counts,
        instances_not_written=raw["instances_not_written"],
        messages=messages,
        excluded=[os.path.join(path, name) for name in raw["excluded"]],
        earlier_document=raw["earlier_document"],
    )


# ---------------------------------------------------------------------------
# Reading a written document back: its counts, tree, bill of materials, and
# what an import of one changes against another.


@dataclasses.dataclass(frozen=True)
class TreeEntry(_Row):
    """One line of the drawn product structure (``tarnxml tree``).

    ``level`` 0 at the top; ``instance`` the instance that places the
    reference (None at the top); ``name``, ``kind`` ("product", "part",
    "drawing", "process", "definition document", ...), ``id`` the node's id,
    ``unique_id`` its global identifier, ``file`` the file the import takes
    (None where there is none) and ``line`` the node's line in the document.
    """

    level: int
    instance: Optional[str]
    name: str
    kind: str
    id: str
    unique_id: Optional[str]
    file: Optional[str]
    line: int


@dataclasses.dataclass(frozen=True)
class BomRow(_Row):
    """One row of a bill of materials (``tarnxml bom``): ``quantity`` per one
    of its parent, or with ``flat`` the total in the whole product."""

    level: int
    name: str
    id: str
    kind: str
    quantity: int
    file: Optional[str]
    unique_id: Optional[str]


@dataclasses.dataclass(frozen=True)
class DiffItem(_Row):
    """An item of a node that changed: ``item`` as ``tarnxml diff`` names it,
    its ``old`` and ``new`` value (None where there is none)."""

    item: str
    old: Optional[str]
    new: Optional[str]


@dataclasses.dataclass(frozen=True)
class DiffNode(_Row):
    """A node that an import adds, removes, moves or changes. ``old_parent``
    for a moved one; ``items`` for a changed one."""

    kind: str
    name: str
    unique_id: Optional[str]
    file: Optional[str]
    parent: Optional[str]
    old_parent: Optional[str] = None
    items: Tuple[DiffItem, ...] = ()


@dataclasses.dataclass(frozen=True)
class ModeChange(_Row):
    """An update mode of the document that differs: its ``name``, ``old`` and
    ``new`` value (None where the document has none)."""

    name: str
    old: Optional[str]
    new: Optional[str]


@dataclasses.dataclass(frozen=True)
class Diff(_Row):
    """What an import of the new document changes against the old one
    (``tarnxml diff``): ``same`` when nothing; the nodes ``added``,
    ``removed``, ``moved`` and ``changed``; the files added and removed; the
    update ``modes`` that differ."""

    old: str
    new: str
    same: bool
    modes: List[ModeChange]
    added: List[DiffNode]
    removed: List[DiffNode]
    moved: List[DiffNode]
    changed: List[DiffNode]
    files_added: List[str]
    files_removed: List[str]


@dataclasses.dataclass(frozen=True)
class ProductUse(_Row):
    """Where a top product (one that no instance places) uses what was
    asked for: ``product`` its name, ``unique_id`` its global identifier,
    ``total`` the placements in the whole product, counted as the flat bill
    of materials counts them, and ``paths``, each the product's name and the
    names of the instances down to one that places it. ``total`` counts
    every path, also those past the path limit that ``paths`` leaves out."""

    product: str
    unique_id: Optional[str]
    total: int
    paths: List[List[str]]


@dataclasses.dataclass(frozen=True)
class WhereUsedMatch(_Row):
    """A part or product that answers to what was asked for, and the top
    products that use it (``used_in``, in document order; empty when no
    product places it)."""

    name: str
    id: str
    kind: str
    unique_id: Optional[str]
    file: Optional[str]
    used_in: List[ProductUse]


@dataclasses.dataclass(frozen=True)
class WhereUsed(_Row):
    """Where a part or product is used (``tarnxml where-used``): the
    ``document`` asked, ``what`` was asked for, one ``matches`` entry per
    thing that answers (the copies of a reference placed twice are one), and
    ``paths_left_out``, the paths not listed at the limit, over all
    matches."""

    document: str
    what: str
    matches: List[WhereUsedMatch]
    paths_left_out: int


@dataclasses.dataclass(frozen=True)
class BomChange(_Row):
    """A row of a bill of materials that differs (``tarnxml diff --bom``).

    ``change`` is "added", "removed" or "changed"; ``product`` the product
    whose row it is and ``product_unique_id`` its global identifier;
    ``child`` what it places, as the new document names it (the old, when
    removed), ``old_child`` as the old one named it (they differ when it was
    renamed), ``child_unique_id`` and ``kind`` ("part", "product"); ``old``
    and ``new`` the quantities (0 where there is none); ``moved_from`` and
    ``moved_to`` the products that instances of the child came from or went
    to."""

    change: str
    product: str
    product_unique_id: Optional[str]
    child: str
    old_child: str
    child_unique_id: Optional[str]
    kind: str
    old: int
    new: int
    moved_from: List[str]
    moved_to: List[str]


@dataclasses.dataclass(frozen=True)
class BomDiff(_Row):
    """What the new document changes in the bill of materials of the old one
    (``tarnxml diff --bom``): ``same`` when nothing; ``flat`` as asked; the
    ``changes`` per product in the new document's order (products only the
    old one has after them)."""

    old: str
    new: str
    flat: bool
    same: bool
    changes: List[BomChange]


#: Paths listed per top product by Document.where_used unless told: as many
#: as ``tarnxml where-used`` lists.
WHERE_USED_PATHS: int = 10000

_MOST = 2**64 - 1


class Document:
    """A written exchange document, read back whole (``tarnxml.read``).

    ``path`` is the file that was read; ``counts`` its nodes by kind (the keys
    of the command's JSON counts, ``distinct`` among them). A document does not change once read, and
    its calls release the interpreter's lock.
    """

    __slots__ = ("_document", "path", "counts")

    def __init__(self, document: Any) -> None:
        self._document = document
        self.path: str = document.path
        self.counts: Dict[str, Any] = document.counts()

    def __repr__(self) -> str:
        return "Document(path=%r, counts=%r)" % (self.path, self.counts)

    def tree(self) -> List[TreeEntry]:
        """The entries of the product structure (``tarnxml tree``), in the
        order of the drawn tree's lines."""
        rows, raw = self._document.tree()
        if rows is None:
            raise DocumentError(_messages(raw))
        return [TreeEntry(*row) for row in rows]

    def bom(self, flat: bool = False) -> List[BomRow]:
        """The bill of materials (``tarnxml bom``; ``flat`` as ``--flat``).
        A total too large to hold raises DocumentError naming the product
        and the part."""
        rows, raw = self._document.bom(_flag(flat, "flat"))
        if rows is None:
            raise DocumentError([m for m in _messages(raw) if m.severity == "error"])
        return [BomRow(*row) for row in rows]

    def where_used(self, what: str, *, path_limit: int = WHERE_USED_PATHS) -> WhereUsed:
        """Every part and product whose name, ID, global identifier or file
        name is ``what``, and where each is used (``tarnxml where-used``):
        for every top product that uses it, every path of instances down to
        a placement and the total, counted as ``bom(flat=True)`` counts it.

        At most ``path_limit`` paths are listed per top product (a structure
        that shares its sub-products at every level has twice as many paths
        per level); the totals count them all. Nothing that answers raises
        NotFoundError (a DocumentError) with the nearest names; a total too
        large to count (past 2**64 - 1) raises DocumentError naming the
        product and the part.
        """
        if not isinstance(what, str):
            raise TypeError("what: expected a name (str), not %s" % type(what).__name__)
        if isinstance(path_limit, bool) or not isinstance(path_limit, int):
            raise TypeError("path_limit: expected a number of paths (int), not %s" % type(path_limit).__name__)
        if path_limit < 1:
            raise ValueError("path_limit: expected a number of paths of 1 or more, not %d" % path_limit)
        try:
            encoded = what.encode("utf-8")
        except UnicodeEncodeError:
            raise ValueError("what: a name holding a character UTF-8 cannot hold") from None
        raw, messages = self._document.where_used(encoded, min(path_limit, _MOST))
        if raw is None:
            raise DocumentError([m for m in _messages(messages) if m.severity == "error"])
        if not raw["matches"]:
            nearest = list(raw["nearest"])
            text = "no part or product of %s is named %s" % (self.path, what)
            if nearest:
                text += " (did you mean %s?)" % ", ".join(nearest)
            raise NotFoundError([Message("error", None, None, text, None)], what, nearest)
        return WhereUsed(
            document=self.path,
            what=what,
            matches=[
                WhereUsedMatch(name, id_, kind, unique_id, file, [ProductUse(*use) for use in uses])
                for name, id_, kind, unique_id, file, uses in raw["matches"]
            ],
            paths_left_out=raw["paths_left_out"],
        )


def read(path: PathArg) -> Document:
    """Reads the exchange document at ``path``, or the one in the folder
    ``path`` names (``FOLDER/TARNXML.xml``).

    A file that is not there, not an exchange document, or one whose nodes do
    not hold together raises DocumentError, whose ``messages`` are the
    reasons (file, line and text, as ``tarnxml tree`` prints them).
    """
    document, raw = _core.read(os.fsencode(_path(path, "path")))
    if document is None:
        raise DocumentError(_messages(raw))
    return Document(document)


def _node(raw: Tuple[Any, ...], old_parent: Optional[str] = None, items: Tuple[DiffItem, ...] = ()) -> DiffNode:
    kind, name, unique_id, file, parent = raw
    return DiffNode(kind, name, unique_id, file, parent, old_parent=old_parent, items=items)


def _two_documents(old: Union[PathArg, Document], new: Union[PathArg, Document]) -> Tuple[Document, Document]:
    """The two sides of a comparison as Documents: both arguments are checked
    before either path is read."""
    for value, what in ((old, "old"), (new, "new")):
        if not isinstance(value, Document):
            _path(value, what)
    return (old if isinstance(old, Document) else read(old), new if isinstance(new, Document) else read(new))


def diff(old: Union[PathArg, Document], new: Union[PathArg, Document], *, times: bool = False) -> Diff:
    """What an import of ``new`` changes against ``old`` (``tarnxml diff``).

    Each is a Document or the path of a document (or of its folder), read as
    ``read`` reads it. Nodes are matched by their global identifier, as the
    import matches them; "TimeModified" is compared only with ``times``.
    """
    times = _flag(times, "times")
    before, after = _two_documents(old, new)
    raw, _ = _core.diff(before._document, after._document, times)
    if raw is None:
        raise MemoryError("out of memory while comparing %s with %s" % (before.path, after.path))
    return Diff(
        old=before.path,
        new=after.path,
        same=raw["same"],
        modes=[ModeChange(*mode) for mode in raw["modes"]],
        added=[_node(node) for node in raw["added"]],
        removed=[_node(node) for node in raw["removed"]],
        moved=[_node(node, old_parent=old_parent) for node, old_parent in raw["moved"]],
        changed=[_node(node, items=tuple(DiffItem(*item) for item in items)) for node, items in raw["changed"]],
        files_added=list(raw["files_added"]),
        files_removed=list(raw["files_removed"]),
    )


def bom_diff(old: Union[PathArg, Document], new: Union[PathArg, Document], *, flat: bool = False) -> BomDiff:
    """What ``new`` changes in the bill of materials of ``old`` (``tarnxml
    diff --bom``; ``flat`` as ``--flat``).

    Each is a Document or the path of a document (or of its folder), read as
    ``read`` reads it. References are matched by their global identifier (by
    name when they have none), as the import matches them: a renamed part is
    a change, and an instance moved to another product changes the
    quantities of both. With ``flat`` the totals per top product are
    compared; a total too large to count (past 2**64 - 1) raises
    DocumentError naming the product and the part.
    """
    flat = _flag(flat, "flat")
    before, after = _two_documents(old, new)
    raw, messages = _core.bom_diff(before._document, after._document, flat)
    if raw is None:
        raise DocumentError([m for m in _messages(messages) if m.severity == "error"])
    same, changes = raw
    return BomDiff(
        old=before.path,
        new=after.path,
        flat=flat,
        same=same,
        changes=[BomChange(*change) for change in changes],
    )


def links(files: Iterable[PathArg]) -> List[Tuple[str, bool]]:
    """The engine's list: ``files`` closed over the documents they point to.

    Gives ``(path, exists)`` for each, the given files first, then what they
    point to, as ``tarnxml links`` lists them. A document pointed to that is
    not there is listed with ``exists`` False. What the command refuses
    raises DocumentError with its reasons, the command's messages: a path
    given that is a folder (``PATH is a folder; links takes design
    documents``, before anything is read), a path given that is not there
    (``no such file``), a design document on the way that cannot be read.
    """
    if isinstance(files, (str, bytes, os.PathLike)):
        raise TypeError("files: expected a list of paths, not a single path")
    paths = [_path(each, "files") for each in files]
    listed, raw = _core.links([os.fsencode(path) for path in paths])
    errors = [m for m in _messages(raw) if m.severity == "error"]
    if errors:
        raise DocumentError(errors)
    return [(path, bool(exists)) for path, exists in listed]
