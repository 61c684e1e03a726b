"""The exceptions of the package's calls: each carries the messages that say
why, and says the first of them as the command does, without its severity."""

from __future__ import annotations

from typing import Any, List, Tuple

from ._results import Message, located


class DocumentError(Exception):
    """A document that cannot be read; ``messages`` are the reasons.

    ``str()`` of the exception gives the first reason: its file and line,
    where it names them, and its text.
    """

    # Named as the package names it, in a traceback and in a pickle.
    __module__ = "tarnxml"

    def __init__(self, messages: List[Message]) -> None:
        self.messages: List[Message] = list(messages)
        super().__init__(located(self.messages[0]) if self.messages else "the document cannot be read")

    def __reduce__(self) -> Tuple[Any, ...]:
        # Made again from its messages, so that it crosses to another
        # process (a ProcessPoolExecutor) whole.
        return (type(self), (self.messages,))


class NotFoundError(DocumentError, LookupError):
    """No part or product of a document answers to what was asked
    (``Document.where_used``). ``what`` is what was asked for, ``nearest``
    up to three of the document's names nearest to it, nearest first; the
    one message says the same, as ``tarnxml where-used`` prints it."""

    __module__ = "tarnxml"

    def __init__(self, messages: List[Message], what: str, nearest: List[str]) -> None:
        super().__init__(messages)
        self.what: str = what
        self.nearest: List[str] = list(nearest)

    def __reduce__(self) -> Tuple[Any, ...]:
        return (type(self), (self.messages, self.what, self.nearest))
