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
    "BuildResult",
    "DocumentError",
    "Message",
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
        return dataclasses.asdict(self)  # type: ignore[call-overload]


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
    """A path argument as text (str, bytes or os.PathLike); TypeError else."""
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
        path,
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
    listed, raw = _core.links(paths)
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
