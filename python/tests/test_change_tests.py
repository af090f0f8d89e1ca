"""Both change tests: equal strings keep results by default; under VALUES,
Python == decides, and two NaNs count as equal."""

import math

import pytest

from depman import ChangeTest
from conftest import Cell, const, read


class Loud:
    """A value whose == raises."""

    def __eq__(self, other):
        raise ArithmeticError("no comparing")

    __hash__ = object.__hash__


@pytest.mark.parametrize("test, old, new, kept", [
    (ChangeTest.STRINGS, "pos", "pos", True),
    (ChangeTest.STRINGS, "pos", "neg", False),
    (ChangeTest.STRINGS, 1.0, 1.0, False),     # numbers are never kept by strings
    (ChangeTest.VALUES, 1.0, 1, True),         # Python == across int and float
    (ChangeTest.VALUES, 1.0, 2.0, False),
    (ChangeTest.VALUES, math.nan, math.nan, True),
    (ChangeTest.VALUES, math.nan, 0.0, False),
    (ChangeTest.VALUES, (1, "a"), (1, "a"), True),
    (ChangeTest.VALUES, "pos", "pos", True),
    (ChangeTest.VALUES, None, None, True),
])
def test_a_reader_reruns_only_when_what_it_read_changed(doc, test, old, new, kept):
    doc.set_change_test(test)
    assert doc.get_change_test() == test
    x = doc.add_after(0, const("x", old))
    reader = Cell("y", lambda env: read(env, "x"))
    doc.add_after(x, reader)
    doc.evaluate_all()
    doc.update(x, const("x", new))
    doc.evaluate_all()
    assert reader.invocations == (1 if kept else 2)
    assert doc.get_stats().reuses == (1 if kept else 0)


def test_an_equality_that_raises_leaves_the_call_and_counts_as_changed(doc):
    doc.set_change_test(ChangeTest.VALUES)
    x = doc.add_after(0, const("x", Loud()))
    reader = Cell("y", lambda env: read(env, "x"))
    y = doc.add_after(x, reader)
    doc.evaluate_all()
    doc.update(x, const("x", Loud()))
    with pytest.raises(ArithmeticError, match="no comparing"):
        doc.get_value(y, "y")
    doc.update(x, const("x", 3))
    assert doc.get_value(y, "y") == 3
