"""Lifetime across the two languages: an action held only by the document
keeps its Python half; a replaced or removed action is freed after its
release; unload breaks the cycles between a document and its callbacks; and
large documents built and unloaded in a loop leave memory flat."""

import gc
import tracemalloc
import weakref

import depman
from conftest import Cell, const, read


def rss_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


def test_an_inline_action_survives_garbage_collection(doc):
    h = doc.add_after(0, Cell("a", lambda env: 41))
    reader = doc.add_after(h, Cell("b", lambda env: read(env, "a") + 1))
    gc.collect()
    assert doc.get_value(reader, "b") == 42
    assert type(doc.get_value(h, "a")) is int


def test_a_replaced_or_removed_action_is_freed_after_its_release(doc):
    first, second = const("a", 1), const("a", 2)
    released = []
    first.release = lambda: released.append("first")
    alive = [weakref.ref(first), weakref.ref(second)]
    h = doc.add_after(0, first)
    del first
    doc.get_value(h, "a")
    doc.update(h, second)
    del second
    gc.collect()
    assert released == ["first"] and alive[0]() is None and alive[1]() is not None
    doc.remove(h)
    gc.collect()
    assert alive[1]() is None


def test_unload_breaks_the_cycles_through_the_document():
    class Host:
        def __init__(self):
            self.doc = depman.Depman()
            self.doc.register_notify(self.on_notice)
            self.doc.add_after(0, Cell("a", lambda env: self.doc.get_handles()))

        def on_notice(self, handle, status):
            pass

    host = Host()
    host.doc.evaluate_all()
    gone = weakref.ref(host)
    with host.doc:
        pass
    del host
    gc.collect()
    assert gone() is None


def build_and_unload(size):
    with depman.Depman() as doc:
        h = doc.add_after(0, const("c", 0))
        for _ in range(size - 1):
            h = doc.add_after(h, Cell("c", lambda env: read(env, "c") + 1))
        assert doc.get_value(h, "c") == size - 1


def test_building_and_unloading_large_documents_keeps_memory_flat():
    build_and_unload(10_000)  # the allocators' pools settle
    gc.collect()
    tracemalloc.start()
    traced_before, rss_before = tracemalloc.get_traced_memory()[0], rss_bytes()
    for _ in range(3):
        build_and_unload(10_000)
    gc.collect()
    traced_after, rss_after = tracemalloc.get_traced_memory()[0], rss_bytes()
    tracemalloc.stop()
    # A leak of one Python object per node would be 30,000 objects here.
    assert traced_after - traced_before < 200_000
    assert rss_after - rss_before < 16 * 2**20


def test_a_follow_up_made_inside_invoke_lives_as_long_as_its_link(doc):
    made = []

    class Head(depman.Action):
        def invoke(self, env):
            follow_up = const("a", len(made))
            made.append(weakref.ref(follow_up))
            return {"%next": follow_up}

        def get_defs(self):
            return ["a"]

    h = doc.add_after(0, Head())
    gc.collect()
    assert doc.get_value(h, "a") == 0 and made[0]() is not None
    doc.clear_chain(h, 0)  # the head runs again and makes a new follow-up
    assert doc.get_value(h, "a") == 1
    gc.collect()
    assert made[0]() is None and made[1]() is not None
    doc.remove(h)
    gc.collect()
    assert made[1]() is None
