"""What the package's calls give back: frozen dataclasses with typed fields.

The compiled part (``tarnxml._core``) fills them field by field, by name, so
a row never travels as a tuple read by position.
"""

from __future__ import annotations

import dataclasses
from typing import Any, Dict, List, Optional, Tuple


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
        return "%s: %s" % (self.severity, located(self))


def located(message: Message) -> str:
    """A message's file and line, when it names them, and its text: the line
    the command prints after its severity, and what an exception says."""
    if message.file is None:
        return message.text
    return message.file + (":%d" % message.line if message.line is not None else "") + ": " + message.text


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
