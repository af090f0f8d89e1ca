"""depman: an in-process dependency manager for calculation documents.

A document (Depman) is an ordered list of nodes, each named by a handle and
holding an Action. Evaluating a node runs its action, which looks names up
through its Environment: a name resolves to the nearest earlier node that
defines it and becomes a dependency of the node. Results are kept until a
definition they read changes.
"""

from collections.abc import Mapping

from ._depman import (
    Action,
    BatchScope,
    ChangeTest,
    ConstAction,
    Depman,
    Environment,
    ResolveMode,
    Result,
    Stats,
    Status,
)

# A result supports the whole read-only mapping protocol.
Mapping.register(Result)

__all__ = [
    "Action",
    "BatchScope",
    "ChangeTest",
    "ConstAction",
    "Depman",
    "Environment",
    "ResolveMode",
    "Result",
    "Stats",
    "Status",
]
