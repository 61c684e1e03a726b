"""The checks of the package's arguments: each gives the value as the
compiled calls take it, or raises TypeError or ValueError naming the
argument, before anything runs."""

from __future__ import annotations

import os
from typing import Any, Callable, Dict, Iterable, List, Optional, Tuple, Union

from . import _core

PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]

# The values of the mode names, as the library's options hold them: the
# library's names in the order of their values, from 1.
REMOVE_IGNORE = {name: value for value, name in enumerate(_core.RELATION_MODE_NAMES, 1)}
OBJECT_MODES = {name: value for value, name in enumerate(_core.OBJECT_MODE_NAMES, 1)}

#: The mode names each mode argument of build() takes, as the command's
#: options take them, in the order of their values.
MODES: Dict[str, Tuple[str, ...]] = {
    "update_child_mode": tuple(REMOVE_IGNORE),
    "update_parameter_relation_mode": tuple(REMOVE_IGNORE),
    "update_document_relation_mode": tuple(REMOVE_IGNORE),
    "update_object_mode": tuple(OBJECT_MODES),
}

# The largest count the library takes.
_MOST = 2**64 - 1


def path(value: Any, what: str) -> str:
    """A path argument as text (str, bytes or os.PathLike; any bytes of the
    file system, as os.fsdecode gives them); TypeError else. The library
    gets it back as its bytes (os.fsencode)."""
    if isinstance(value, (str, bytes, os.PathLike)):
        text = os.fspath(value)
        if isinstance(text, bytes):
            text = os.fsdecode(text)
        if text == "":
            raise ValueError("%s: an empty path" % what)
        if "\0" in text:
            raise ValueError("%s: a path holding a NUL character" % what)
        return text
    raise TypeError("%s: expected a path (str, bytes or os.PathLike), not %s" % (what, type(value).__name__))


def paths(values: Iterable[PathArg], what: str) -> List[str]:
    """A list of path arguments, each as path() takes it; one path alone is
    refused, as it is not a list of them."""
    if isinstance(values, (str, bytes, os.PathLike)):
        raise TypeError("%s: expected a list of paths, not a single path" % what)
    return [path(each, what) for each in values]


def flag(value: Any, what: str) -> bool:
    if not isinstance(value, bool):
        raise TypeError("%s: expected True or False, not %s" % (what, type(value).__name__))
    return value


def switch(value: Optional[bool], what: str) -> int:
    """A switch that the folder's settings decide when it is None (-1), as
    0 or 1 when given."""
    return -1 if value is None else int(flag(value, what))


def mode(value: Optional[str], what: str) -> int:
    """A mode name of the mode argument ``what`` as its value; -1 for None
    (the folder's settings decide); ValueError names the good ones."""
    if value is None:
        return -1
    names = OBJECT_MODES if what == "update_object_mode" else REMOVE_IGNORE
    if not isinstance(value, str):
        raise TypeError("%s: expected a mode name (one of: %s), not %s" % (what, ", ".join(names), type(value).__name__))
    if value not in names:
        raise ValueError("%s: unknown mode '%s' (one of: %s)" % (what, value, ", ".join(names)))
    return names[value]


def globs(values: Iterable[str], what: str) -> List[str]:
    if isinstance(values, (str, bytes)):
        raise TypeError("%s: expected globs (a list of str), not one %s" % (what, type(values).__name__))
    listed = list(values)
    for glob in listed:
        if not isinstance(glob, str):
            raise TypeError("%s: expected globs (str), not %s" % (what, type(glob).__name__))
    return listed


def callback(value: Optional[Callable[[str, int], Any]], what: str) -> Optional[Callable[[str, int], Any]]:
    if value is not None and not callable(value):
        raise TypeError("%s: expected a callable taking (phase, count), not %s" % (what, type(value).__name__))
    return value


def name(value: Any, what: str) -> bytes:
    """A name to look for, as its UTF-8 bytes."""
    if not isinstance(value, str):
        raise TypeError("%s: expected a name (str), not %s" % (what, type(value).__name__))
    try:
        return value.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError("%s: a name holding a character UTF-8 cannot hold" % what) from None


def path_limit(value: Any, what: str) -> int:
    """A number of paths, 1 or more, as the library takes it (at most the
    largest count it holds)."""
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError("%s: expected a number of paths (int), not %s" % (what, type(value).__name__))
    if value < 1:
        raise ValueError("%s: expected a number of paths of 1 or more, not %d" % (what, value))
    return min(value, _MOST)
