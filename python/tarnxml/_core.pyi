# The compiled calls behind the tarnxml package (see tarnxml/__init__.py).
from typing import Any, Callable, Dict, List, Optional, Tuple

_RawMessage = Tuple[str, Optional[str], Optional[int], str, Optional[str]]

HEADER_VERSION: str

def library_version() -> str: ...
def build(
    folder: bytes,
    structure: int,
    time_modified: bool,
    suffix_ids: bool,
    child_mode: int,
    parameter_relation_mode: int,
    document_relation_mode: int,
    object_mode: int,
    strict: bool,
    check: bool,
    progress: Optional[Callable[[str, int], Any]],
) -> Dict[str, Any]: ...
def links(files: List[bytes]) -> Tuple[List[str], List[_RawMessage]]: ...

class ExchangeDocument:
    @property
    def path(self) -> str: ...
    def counts(self) -> Dict[str, int]: ...
    def tree(self) -> Tuple[Optional[List[Tuple[Any, ...]]], List[_RawMessage]]: ...
    def bom(self, flat: bool) -> Tuple[Optional[List[Tuple[Any, ...]]], List[_RawMessage]]: ...

def read(path: bytes) -> Tuple[Optional[ExchangeDocument], List[_RawMessage]]: ...
def diff(before: ExchangeDocument, after: ExchangeDocument, times: bool) -> Optional[Dict[str, Any]]: ...
