"""Shared helpers: a formula cell written in Python, and a fresh document
that is unloaded after each test."""

import pytest

import depman


class Cell(depman.Action):
    """Defines `names` from `formula(env)`, a dict or a single value for the
    first name, and counts its calls."""

    def __init__(self, names, formula):
        super().__init__()
        self.names = [names] if isinstance(names, str) else list(names)
        self.formula = formula
        self.invocations = 0
        self.releases = 0

    def invoke(self, env):
        self.invocations += 1
        value = self.formula(env)
        return value if isinstance(value, dict) else {self.names[0]: value}

    def get_defs(self):
        return self.names

    def release(self):
        self.releases += 1


def const(name, value):
    return Cell(name, lambda env: value)


def read(env, name, default=None):
    """The value of `name` as the running node sees it."""
    values = env.lookup(name)
    return default if values is None else values.get(name, default)


@pytest.fixture
def doc():
    with depman.Depman() as document:
        yield document


@pytest.fixture
def notices(doc):
    """The (handle, status) notifications `doc` sends, in order."""
    received = []
    doc.register_notify(lambda handle, status: received.append((handle, status)))
    return received
