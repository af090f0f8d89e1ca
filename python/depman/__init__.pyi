"""depman: an in-process dependency manager for calculation documents."""

import enum
import os
from collections.abc import Callable, Iterable, Iterator, Mapping
from typing import Any, overload

class Status(enum.IntEnum):
    """A node's status as reported to the notification target."""
    NODE_INVALID = 0
    """A definition the node read has changed."""
    NODE_COMPUTING = 1
    """The node's outermost computation began."""
    NODE_NOT_COMPUTING = 2
    """The node's outermost computation ended, normally or not."""
    NODE_READY = 3
    """A kept result is up to date again (with set_ready_notices)."""
    NODE_SYNC = 4
    """Never sent by depman."""

class ResolveMode(enum.IntEnum):
    """Which definition of a name a node sees."""
    AT = 0
    BEFORE = 1
    AT_OR_BEFORE = 2

class ChangeTest(enum.IntEnum):
    """What the change test compares to keep an invalidated result."""
    STRINGS = 0
    """Unchanged: both None, or both str with the same characters."""
    VALUES = 1
    """Unchanged: both None, or Python == holds (two float NaNs count as equal)."""

class Result(Mapping[str, Any]):
    """A node's result: a read-only mapping from name to value."""
    def __getitem__(self, name: str) -> Any: ...
    @overload
    def get(self, name: str) -> Any | None: ...
    @overload
    def get(self, name: str, default: Any) -> Any: ...
    def __contains__(self, name: object) -> bool: ...
    def __len__(self) -> int: ...
    def __iter__(self) -> Iterator[str]: ...
    def keys(self) -> list[str]: ...  # type: ignore[override]
    def values(self) -> list[Any]: ...  # type: ignore[override]
    def items(self) -> list[tuple[str, Any]]: ...  # type: ignore[override]

class Environment:
    """How an action sees the document while its invoke runs."""
    def lookup(self, name: str) -> Result | None:
        """The result of the nearest earlier node that defines `name` (computed
        first if needed), or None; `name` becomes a dependency of the running
        node. RuntimeError once the invoke that received it has returned."""

class Action:
    """A node's computation; subclass it in Python."""
    def __init__(self) -> None: ...
    def invoke(self, env: Environment) -> Mapping[str, Any]:
        """The node's result, looking names up through `env`. A value under
        "%next" must be an Action: that follow-up's result becomes the node's."""
    def get_defs(self) -> Iterable[str] | None:
        """The names this action defines, the same on every call; None for none."""
    def release(self) -> None:
        """Called once for every chain link that held the action, when it goes."""

class ConstAction(Action):
    """An action whose result holds `value` under "%result" and defines no names."""
    def __init__(self, value: Any) -> None: ...

class Stats:
    """The work counters since the document was made or last reset."""
    @property
    def invocations(self) -> int: ...
    @property
    def change_tests(self) -> int: ...
    @property
    def reuses(self) -> int: ...
    @property
    def invalidated_links(self) -> int: ...
    @property
    def invalid_notices(self) -> int: ...
    @property
    def lookups(self) -> int: ...

class BatchScope:
    """A batch around a with block (see Depman.batch)."""
    def __enter__(self) -> None: ...
    def __exit__(self, *exc_info: object) -> bool: ...

class Depman:
    """A calculation document: an ordered list of nodes, each with an action.

    Exceptions raised by actions and notification targets leave the call that
    ran them as they were raised, with the document consistent. An edit after
    unload() or from inside a callback raises RuntimeError. Leaving a with
    block unloads the document.
    """
    def __init__(self) -> None: ...
    def __enter__(self) -> Depman: ...
    def __exit__(self, *exc_info: object) -> bool: ...
    def register_notify(self, target: Callable[[int, Status], object] | None) -> None:
        """Sends later notifications to `target(handle, status)`; None stops them."""
    def add_after(self, h: int, action: Action | None, lazy: bool = False,
                  newhandle: int | None = None) -> int:
        """Adds a node after node `h` (after the first node when `h` names none)
        and returns its handle; `newhandle` chooses it (ValueError when it names
        a node)."""
    def add_before(self, h: int, action: Action | None, lazy: bool = False,
                   newhandle: int | None = None) -> int:
        """Adds a node before node `h` (at the front when `h` names none)."""
    def remove(self, h: int) -> None:
        """Deletes node `h`, releasing its actions and invalidating its readers."""
    def update(self, h: int, action: Action | None, lazy: bool = False) -> None:
        """Replaces node `h`'s action and lazy flag."""
    def clear_chain(self, h: int, depth: int) -> None:
        """Makes node `h`'s chain run again from link `depth` (the head for
        depth <= 0): that link keeps its action, the links after it are dropped."""
    def get_value(self, h: int, name: str) -> Any:
        """Brings every node through `h` up to date and returns `name` from `h`'s result."""
    def get_value_at(self, h: int, name: str) -> Result | None:
        """The ready result of the definition of `name` that `h` sees; computes nothing."""
    def is_bound_at(self, h: int, name: str) -> bool:
        """Whether node `h` sees a definition of `name` (its own or an earlier one)."""
    def get_all_values(self, h: int) -> Result | None:
        """Brings every node through `h` up to date and returns `h`'s result."""
    def ready(self, h: int) -> Result | None:
        """Node `h`'s result if it is up to date, else None; computes nothing."""
    def evaluate_all(self) -> None:
        """Brings every non-lazy node up to date, in document order."""
    def get_handles(self) -> list[int]:
        """The handles of all nodes, in document order."""
    def get_last_handle(self) -> int:
        """The handle of the last node, or 0."""
    def get_precedents(self, h: int) -> list[tuple[str, int]]:
        """Every name `h` has read, with the node whose definition it sees (0 for none)."""
    def get_dependents(self, h: int) -> list[tuple[int, str]]:
        """Every (reader, name) that sees one of `h`'s definitions."""
    def get_definers(self, name: str) -> list[int]:
        """The nodes that define `name`, in document order."""
    def dot_graph(self) -> str:
        """The document as a Graphviz digraph; computes nothing."""
    def dump_nodes(self, path: str | os.PathLike[str]) -> None:
        """Appends a listing of every node to the file `path` (OSError if it cannot)."""
    def unload(self) -> None:
        """Releases every action and frees the document; a second unload does nothing."""
    def disable_deps(self) -> None:
        """Later edits stop invalidating readers."""
    def enable_deps(self) -> None:
        """Later edits invalidate readers again."""
    def begin_batch(self) -> None: ...
    def end_batch(self) -> None: ...
    def batch(self) -> BatchScope:
        """A with block whose edits send their NODE_INVALID notices once, at its end."""
    def set_change_test(self, test: ChangeTest) -> None: ...
    def get_change_test(self) -> ChangeTest: ...
    def set_ready_notices(self, on: bool) -> None:
        """With `on`, a result kept by the change test is reported NODE_READY."""
    def get_stats(self) -> Stats: ...
    def reset_stats(self) -> None: ...
