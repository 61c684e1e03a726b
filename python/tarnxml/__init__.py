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

# The package's namespace is its API alone: the calls and constants of
# tarnxml._api, the result classes of tarnxml._results and the exceptions of
# tarnxml._errors; the helpers stay in those private modules.
from ._api import PHASES, WHERE_USED_PATHS, Document, __version__, bom_diff, build, diff, library_version, links, read
from ._checks import MODES
from ._errors import DocumentError, NotFoundError
from ._results import (
    BomChange,
    BomDiff,
    BomRow,
    BuildResult,
    Diff,
    DiffItem,
    DiffNode,
    Message,
    ModeChange,
    ProductUse,
    TreeEntry,
    WhereUsed,
    WhereUsedMatch,
)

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
