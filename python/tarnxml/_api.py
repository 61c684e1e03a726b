"""The package's calls: a build of a folder, a written document read back and
its views, the comparisons of two documents, and the engine's list of links.
Each checks its arguments (tarnxml._checks), runs the library's call without
the interpreter's lock (tarnxml._core) and gives its results
(tarnxml._results) or raises what tarnxml._errors holds."""

from __future__ import annotations

import os
from typing import Any, Callable, Dict, Iterable, List, Optional, Tuple, Union

from . import _checks, _core
from ._checks import PathArg
from ._errors import DocumentError, NotFoundError
from ._results import BomDiff, BomRow, BuildResult, Diff, Message, TreeEntry, WhereUsed

#: The version of the library the module was built with.
__version__: str = _core.HEADER_VERSION

#: What the progress callback is told a build is doing, in their order.
PHASES: Tuple[str, ...] = ("listing", "reading design documents", "building nodes", "writing")

#: Paths listed per top product by Document.where_used unless told: as many
#: as ``tarnxml where-used`` lists.
WHERE_USED_PATHS: int = 10000


def library_version() -> str:
    """The version of the libtarnxml the module runs with, "MAJOR.MINOR.PATCH".

    It differs from ``__version__`` only when the shared library was replaced
    after the module was built.
    """
    return _core.library_version()


def _named_folder(folder: str) -> str:
    """A folder as the command names it: without trailing slashes, and by
    its absolute path when dots name it (".", "..", "job/..")."""
    named = folder
    while len(named) > 1 and named.endswith("/"):
        named = named[:-1]
    if named in (".", "..") or named.endswith("/.") or named.endswith("/.."):
        named = os.path.normpath(os.path.abspath(named))
    return named


def _only_errors(messages: List[Message]) -> List[Message]:
    """The errors among a call's messages: the reasons it was refused."""
    return [m for m in messages if m.severity == "error"]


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
    named = _named_folder(_checks.path(folder, "folder"))
    return _core.build(
        folder=os.fsencode(named),
        strict=_checks.flag(strict, "strict"),
        check=_checks.flag(check, "check"),
        use_config=_checks.flag(config, "config"),
        structure=_checks.switch(structure, "structure"),
        time_modified=_checks.switch(time_modified, "time_modified"),
        suffix_ids=_checks.switch(suffix_ids, "suffix_ids"),
        child_mode=_checks.mode(update_child_mode, "update_child_mode"),
        parameter_relation_mode=_checks.mode(update_parameter_relation_mode, "update_parameter_relation_mode"),
        document_relation_mode=_checks.mode(update_document_relation_mode, "update_document_relation_mode"),
        object_mode=_checks.mode(update_object_mode, "update_object_mode"),
        exclude=_checks.globs(exclude, "exclude"),
        progress=_checks.callback(progress, "progress"),
    )


class Document:
    """A written exchange document, read back whole (``tarnxml.read``).

    ``path`` is the file that was read; ``counts`` its nodes by kind (the keys
    of the command's JSON counts, ``distinct`` among them). A document does not change once read, and
    its calls release the interpreter's lock.
    """

    __slots__ = ("_document", "path", "counts")

    def __init__(self, document: _core.ExchangeDocument) -> None:
        self._document = document
        self.path: str = document.path
        self.counts: Dict[str, Any] = document.counts()

    def __repr__(self) -> str:
        return "Document(path=%r, counts=%r)" % (self.path, self.counts)

    def tree(self) -> List[TreeEntry]:
        """The entries of the product structure (``tarnxml tree``), in the
        order of the drawn tree's lines."""
        entries, messages = self._document.tree()
        if entries is None:
            raise DocumentError(messages)
        return entries

    def bom(self, flat: bool = False) -> List[BomRow]:
        """The bill of materials (``tarnxml bom``; ``flat`` as ``--flat``).
        A total too large to hold raises DocumentError naming the product
        and the part."""
        rows, messages = self._document.bom(_checks.flag(flat, "flat"))
        if rows is None:
            raise DocumentError(_only_errors(messages))
        return rows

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
        encoded = _checks.name(what, "what")
        limit = _checks.path_limit(path_limit, "path_limit")
        used, nearest, messages = self._document.where_used(encoded, limit)
        if used is None:
            raise DocumentError(_only_errors(messages))
        if not used.matches:
            text = "no part or product of %s is named %s" % (self.path, what)
            if nearest:
                text += " (did you mean %s?)" % ", ".join(nearest)
            raise NotFoundError([Message(severity="error", file=None, line=None, text=text, kind=None)], what, nearest)
        return used


def read(path: PathArg) -> Document:
    """Reads the exchange document at ``path``, or the one in the folder
    ``path`` names (``FOLDER/TARNXML.xml``).

    A file that is not there, not an exchange document, or one whose nodes do
    not hold together raises DocumentError, whose ``messages`` are the
    reasons (file, line and text, as ``tarnxml tree`` prints them).
    """
    document, messages = _core.read(os.fsencode(_checks.path(path, "path")))
    if document is None:
        raise DocumentError(messages)
    return Document(document)


def _two_documents(old: Union[PathArg, Document], new: Union[PathArg, Document]) -> Tuple[Document, Document]:
    """The two sides of a comparison as Documents: both arguments are checked
    before either path is read."""
    for value, what in ((old, "old"), (new, "new")):
        if not isinstance(value, Document):
            _checks.path(value, what)
    return (old if isinstance(old, Document) else read(old), new if isinstance(new, Document) else read(new))


def diff(old: Union[PathArg, Document], new: Union[PathArg, Document], *, times: bool = False) -> Diff:
    """What an import of ``new`` changes against ``old`` (``tarnxml diff``).

    Each is a Document or the path of a document (or of its folder), read as
    ``read`` reads it. Nodes are matched by their global identifier, as the
    import matches them; "TimeModified" is compared only with ``times``.
    """
    times = _checks.flag(times, "times")
    before, after = _two_documents(old, new)
    changes, _ = _core.diff(before._document, after._document, times)
    if changes is None:
        raise MemoryError("out of memory while comparing %s with %s" % (before.path, after.path))
    return changes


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
    flat = _checks.flag(flat, "flat")
    before, after = _two_documents(old, new)
    changes, messages = _core.bom_diff(before._document, after._document, flat)
    if changes is None:
        raise DocumentError(_only_errors(messages))
    return changes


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
    paths = _checks.paths(files, "files")
    listed, messages = _core.links([os.fsencode(path) for path in paths])
    errors = _only_errors(messages)
    if errors:
        raise DocumentError(errors)
    return listed
