# The compiled calls behind the tarnxml package (see tarnxml/_api.py): each
# gives the package's result classes, filled by field name.
from typing import Any, Callable, Dict, List, Optional, Tuple

from ._results import BomDiff, BomRow, BuildResult, Diff, Message, TreeEntry, WhereUsed

HEADER_VERSION: str
RELATION_MODE_NAMES: Tuple[str, ...]
OBJECT_MODE_NAMES: Tuple[str, ...]

def library_version() -> str: ...
def build(
    folder: bytes,
    structure: int,
    time_modified: int,
    suffix_ids: int,
    child_mode: int,
    parameter_relation_mode: int,
    document_relation_mode: int,
    object_mode: int,
    strict: bool,
    check: bool,
    use_config: bool,
    exclude: List[str],
    progress: Optional[Callable[[str, int], Any]],
) -> BuildResult: ...
def links(files: List[bytes]) -> Tuple[List[Tuple[str, bool]], List[Message]]: ...

class ExchangeDocument:
    @property
    def path(self) -> str: ...
    def counts(self) -> Dict[str, Any]: ...
    def tree(self) -> Tuple[Optional[List[TreeEntry]], List[Message]]: ...
    def bom(self, flat: bool) -> Tuple[Optional[List[BomRow]], List[Message]]: ...
    def where_used(self, what: bytes, path_limit: int) -> Tuple[Optional[WhereUsed], List[str], List[Message]]: ...

def read(path: bytes) -> Tuple[Optional[ExchangeDocument], List[Message]]: ...
def diff(before: ExchangeDocument, after: ExchangeDocument, times: bool) -> Tuple[Optional[Diff], List[Message]]: ...
def bom_diff(before: ExchangeDocument, after: ExchangeDocument, flat: bool) -> Tuple[Optional[BomDiff], List[Message]]: ...
