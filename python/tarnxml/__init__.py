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
    "BuildResult",
    "BomRow",
    "Diff",
    "DiffItem",
    "DiffNode",
    "Document",
    "DocumentError",
    "Message",
    "ModeChange",
    "TreeEntry",
    "MODES",
    "PHASES",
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
    the command's JSON ("missing-document", "outside-folder", "letter-case",
    "identity-clash", "no-uuid", "skipped-file", "other"), None for an error.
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
    None on failure; instances_not_written; warnings; errors).
    ``instances_not_written``: the instance nodes a flat build leaves out (0
    in structure mode, None when unknown). ``messages``: every warning and,
    on failure, the reasons, in the order they arose.
    """

    ok: bool
    folder: str
    document: Optional[str]
    check: bool
    counts: Dict[str, Optional[int]]
    instances_not_written: Optional[int]
    messages: List[Message]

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
    structure: bool = False,
    time_modified: bool = False,
    suffix_ids: bool = False,
    update_child_mode: Optional[str] = None,
    update_parameter_relation_mode: Optional[str] = None,
    update_document_relation_mode: Optional[str] = None,
    update_object_mode: Optional[str] = None,
    strict: bool = False,
    check: bool = False,
    progress: Optional[Callable[[str, int], Any]] = None,
) -> BuildResult:
    """Builds the exchange document of ``folder``, ``folder/TARNXML.xml``.

    The arguments are the options of ``tarnxml build``: ``structure`` walks
    and writes the instances; ``time_modified`` gives nodes their files'
    modification times; ``suffix_ids`` suffixes the "ID" items too; the four
    modes take the command's mode names (``MODES`` lists them; None leaves
    the attribute out); ``strict`` makes a warning fail the build; ``check``
    takes every step but the write, so nothing in the folder changes.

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
            ("structure", structure),
            ("time_modified", time_modified),
            ("suffix_ids", suffix_ids),
            ("strict", strict),
            ("check", check),
        )
    }
    modes = [
        _mode(update_child_mode, "update_child_mode", _REMOVE_IGNORE),
        _mode(update_parameter_relation_mode, "update_parameter_relation_mode", _REMOVE_IGNORE),
        _mode(update_document_relation_mode, "update_document_relation_mode", _REMOVE_IGNORE),
        _mode(update_object_mode, "update_object_mode", _OBJECT_MODES),
    ]
    if progress is not None and not callable(progress):
        raise TypeError("progress: expected a callable taking (phase, count), not %s" % type(progress).__name__)

    raw = _core.build(
        os.fsencode(path),
        1 if flags["structure"] else 0,
        flags["time_modified"],
        flags["suffix_ids"],
        modes[0],
        modes[1],
        modes[2],
        modes[3],
        flags["strict"],
        flags["check"],
        progress,
    )
    messages = _messages(raw["messages"])
    known = raw["counts"]
    counts: Dict[str, Optional[int]] = {
        key: (known[key] if known is not None else None)
        for key in ("products", "parts", "instances", "drawings", "processes", "documents", "files")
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


class Document:
    """A written exchange document, read back whole (``tarnxml.read``).

    ``path`` is the file that was read; ``counts`` its nodes by kind (the keys
    of the command's JSON counts). A document does not change once read, and
    its calls release the interpreter's lock.
    """

    __slots__ = ("_document", "path", "counts")

    def __init__(self, document: Any) -> None:
        self._document = document
        self.path: str = document.path
        self.counts: Dict[str, int] = document.counts()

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


def diff(old: Union[PathArg, Document], new: Union[PathArg, Document], *, times: bool = False) -> Diff:
    """What an import of ``new`` changes against ``old`` (``tarnxml diff``).

    Each is a Document or the path of a document (or of its folder), read as
    ``read`` reads it. Nodes are matched by their global identifier, as the
    import matches them; "TimeModified" is compared only with ``times``.
    """
    times = _flag(times, "times")
    for value, what in ((old, "old"), (new, "new")):
        if not isinstance(value, Document):
            _path(value, what)
    before = old if isinstance(old, Document) else read(old)
    after = new if isinstance(new, Document) else read(new)
    raw = _core.diff(before._document, after._document, times)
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


def links(files: Iterable[PathArg]) -> List[Tuple[str, bool]]:
    """The engine's list: ``files`` closed over the documents they point to.

    Gives ``(path, exists)`` for each, the given files first, then what they
    point to, as ``tarnxml links`` lists them. A document pointed to that is
    not there is listed with ``exists`` False. A design document on the way
    that cannot be read raises DocumentError with the reasons.
    """
    if isinstance(files, (str, bytes, os.PathLike)):
        raise TypeError("files: expected a list of paths, not a single path")
    paths = [_path(each, "files") for each in files]
    listed, raw = _core.links([os.fsencode(path) for path in paths])
    errors = [m for m in _messages(raw) if m.severity == "error"]
    if errors:
        raise DocumentError(errors)
    result = []
    for path in listed:
        try:
            os.stat(path)
            exists = True
        except (FileNotFoundError, NotADirectoryError):
            exists = False
        except OSError:
            exists = True  # there, but not to be examined: the command says the same
        result.append((path, exists))
    return result
