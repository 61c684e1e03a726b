# The compiled calls behind the tarnxml package (see tarnxml/__init__.py).
from typing import Any, Callable, Dict, List, Optional, Tuple

_RawMessage = Tuple[str, Optional[str], Optional[int], str, Optional[str]]

HEADER_VERSION: str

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
) -> Dict[str, Any]: ...
def links(files: List[bytes]) -> Tuple[List[Tuple[str, bool]], List[_RawMessage]]: ...

class ExchangeDocument:
    @property
    def path(self) -> str: ...
    def counts(self) -> Dict[str, int]: ...
    def tree(self) -> Tuple[Optional[List[Tuple[Any, ...]]], List[_RawMessage]]: ...
    def bom(self, flat: bool) -> Tuple[Optional[List[Tuple[Any, ...]]], List[_RawMessage]]: ...
    def where_used(self, what: bytes, path_limit: int) -> Tuple[Optional[Dict[str, Any]], List[_RawMessage]]: ...

def read(path: bytes) -> Tuple[Optional[ExchangeDocument], List[_RawMessage]]: ...
def diff(
    before: ExchangeDocument, after: ExchangeDocument, times: bool
) -> Tuple[Optional[Dict[str, Any]], List[_RawMessage]]: ...
def bom_diff(
    before: ExchangeDocument, after: ExchangeDocument, flat: bool
) -> Tuple[Optional[Tuple[bool, List[Tuple[Any, ...]]]], List[_RawMessage]]: ...
