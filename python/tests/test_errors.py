"""Exceptions both ways: Python exceptions raised by host code leave the
depman call as they were raised, with the document consistent afterwards;
misuse raises TypeError, ValueError or RuntimeError with a message."""

import traceback

import pytest

import depman
from depman import Status
from conftest import Cell, const, read


class Boom(Exception):
    pass


def boom(*_):
    raise Boom("from the host")


class FailingDefs(Cell):
    def get_defs(self):
        raise Boom("no names")


class FailingRelease(Cell):
    def release(self):
        raise Boom("no release")


def test_an_exception_in_invoke_leaves_the_call_with_its_traceback(doc, notices):
    a = doc.add_after(0, Cell("a", boom))
    with pytest.raises(Boom) as raised:
        doc.get_value(a, "a")
    assert "boom" in "".join(traceback.format_tb(raised.value.__traceback__))
    # The compute bracket was closed, and the failed node runs again next time.
    assert notices == [(a, Status.NODE_COMPUTING), (a, Status.NODE_NOT_COMPUTING)]
    doc.update(a, const("a", 1))
    assert doc.get_value(a, "a") == 1


def test_an_exception_in_a_notification_target_leaves_the_call(doc):
    a = doc.add_after(0, const("a", 1))
    doc.register_notify(boom)
    with pytest.raises(Boom):
        doc.get_value(a, "a")
    doc.register_notify(None)
    assert doc.get_value(a, "a") == 1


def test_an_exception_in_get_defs_keeps_nothing_of_the_edit(doc):
    with pytest.raises(Boom, match="no names"):
        doc.add_after(0, FailingDefs("a", lambda env: 1))
    assert doc.get_handles() == [1] and doc.get_all_values(1) is None
    doc.remove(1)
    h = doc.add_after(0, const("a", 1))
    with pytest.raises(Boom):
        doc.update(h, FailingDefs("a", lambda env: 2))
    # The old action went, the new one was not kept: the node stands empty.
    assert doc.get_handles() == [h] and doc.get_value(h, "a") is None


def test_an_exception_in_release_leaves_the_edit_done(doc):
    h = doc.add_after(0, FailingRelease("a", lambda env: 1))
    with pytest.raises(Boom, match="no release"):
        doc.update(h, const("a", 2))
    assert doc.get_value(h, "a") == 2
    doc.update(h, FailingRelease("a", lambda env: 3))
    with pytest.raises(Boom):
        doc.unload()
    assert doc.get_handles() == []


@pytest.mark.parametrize("edit, error, message", [
    (lambda d: d.add_after(0, "not an action"), TypeError, "depman.Action"),
    (lambda d: d.update(1, 42), TypeError, "depman.Action"),
    (lambda d: d.add_after(0, const("b", 2), newhandle=1), ValueError, ""),
    (lambda d: d.end_batch(), RuntimeError, "EndBatch"),
    (lambda d: d.register_notify(3), TypeError, "callable"),
])
def test_misuse_raises_with_a_message(doc, edit, error, message):
    doc.add_after(0, const("a", 1))
    with pytest.raises(error, match=message):
        edit(doc)
    assert doc.get_handles() == [1]


def test_an_edit_after_unload_raises_and_queries_answer_none(doc):
    h = doc.add_after(0, const("a", 1))
    doc.unload()
    with pytest.raises(RuntimeError, match="after Unload"):
        doc.add_after(0, const("a", 1))
    assert doc.get_all_values(h) is None and doc.get_handles() == []
    doc.unload()  # a second unload does nothing


def test_an_edit_from_inside_an_action_raises(doc):
    def edit(env):
        doc.add_after(0, const("x", 1))
    h = doc.add_after(0, Cell("a", edit))
    with pytest.raises(RuntimeError, match="from a callback"):
        doc.get_value(h, "a")
    assert doc.get_handles() == [h]


class Returns(depman.Action):
    def __init__(self, result):
        super().__init__()
        self.result = result

    def invoke(self, env):
        return self.result


@pytest.mark.parametrize("result, error, message", [
    (None, RuntimeError, "no dictionary"),
    ({1: 2}, TypeError, "keys must be str"),
    ({"%next": 5}, RuntimeError, "not an Action"),
    (3, TypeError, "mapping"),
])
def test_an_action_that_returns_no_proper_result(doc, result, error, message):
    h = doc.add_after(0, Returns(result))
    with pytest.raises(error, match=message):
        doc.get_value(h, "a")


def test_an_action_without_invoke_and_an_env_kept_too_long(doc):
    class Bare(depman.Action):
        pass

    h = doc.add_after(0, Bare())
    with pytest.raises(TypeError, match="does not define invoke"):
        doc.get_value(h, "x")
    kept = []
    doc.update(h, Cell("a", lambda env: kept.append(env) or 1))
    doc.get_value(h, "a")
    with pytest.raises(RuntimeError, match="after its invoke returned"):
        kept[0].lookup("a")


def test_super_calls_reach_the_defaults(doc):
    class Polite(depman.Action):
        def invoke(self, env):
            return {"a": 1}

        def get_defs(self):
            return super().get_defs() or ["a"]

        def release(self):
            super().release()

    h = doc.add_after(0, Polite())
    assert doc.get_value(h, "a") == 1
    doc.remove(h)
