"""The operations of a document through Python: resolution, edits, lazy
nodes, notifications, chains, queries, batches and the counters."""

import depman
from depman import Status
from conftest import Cell, const, read


def formula(name, f, *inputs):
    return Cell(name, lambda env: f(*(read(env, i, 0) for i in inputs)))


def test_a_name_resolves_to_the_nearest_earlier_definition(doc):
    a1 = doc.add_after(0, const("a", 1))
    b1 = doc.add_after(a1, formula("b", lambda a: a * 10, "a"))
    a2 = doc.add_after(b1, const("a", 2))
    b2 = doc.add_after(a2, formula("b", lambda a: a * 10, "a"))
    assert [doc.get_value(h, "b") for h in (b1, b2)] == [10, 20]
    assert doc.get_value_at(b2, "a")["a"] == 2
    assert doc.is_bound_at(a1, "a") and not doc.is_bound_at(a1, "b")

    doc.remove(a2)  # b2 now sees the first definition
    assert doc.get_value(b2, "b") == 10
    first = doc.add_before(a1, const("a", 5), newhandle=77)
    assert first == 77 and doc.get_handles() == [77, a1, b1, b2]
    assert doc.get_last_handle() == b2


def test_an_update_recomputes_exactly_its_readers(doc):
    x = doc.add_after(0, const("x", 1))
    y = doc.add_after(x, const("y", 100))
    readers = [formula(f"f{i}", lambda v, i=i: v + i, "x") for i in range(3)]
    other = formula("g", lambda v: v * 2, "y")
    handles = [doc.add_after(y, cell) for cell in readers + [other]]
    doc.evaluate_all()
    doc.update(x, const("x", 10))
    assert [doc.get_value(h, n) for h, n in zip(handles, ["f0", "f1", "f2", "g"])] == [
        10, 11, 12, 200]
    assert [cell.invocations for cell in readers + [other]] == [2, 2, 2, 1]


def test_a_result_is_a_read_only_mapping(doc):
    h = doc.add_after(0, Cell(["a", "b"], lambda env: {"a": 1, "b": None}))
    result = doc.get_all_values(h)
    assert isinstance(result, depman.Result)
    assert len(result) == 2 and list(result) == ["a", "b"]
    assert result.keys() == ["a", "b"] and result.values() == [1, None]
    assert result.items() == [("a", 1), ("b", None)]
    assert "a" in result and "c" not in result and 3 not in result
    assert result.get("c", 7) == 7 and result == {"a": 1, "b": None}
    assert dict(result) == {"a": 1, "b": None}
    try:
        result["c"]
        raise AssertionError("no KeyError")
    except KeyError:
        pass
    assert not hasattr(result, "__setitem__")


def test_values_travel_as_they_are(doc):
    payload = [{"nested": 1}, 2]
    h = doc.add_after(0, const("v", payload))
    assert doc.get_value(h, "v") is payload
    text = doc.add_after(h, depman.ConstAction("hello"))
    assert doc.get_all_values(text) == {"%result": "hello"}
    assert doc.get_value(text, "missing") is None


def test_a_lazy_node_is_computed_only_when_read(doc):
    lazy = Cell("l", lambda env: 5)
    h = doc.add_after(0, lazy, lazy=True)
    reader = doc.add_after(h, formula("r", lambda v: v + 1, "l"))
    doc.evaluate_all()
    assert lazy.invocations == 1  # read by r
    doc.remove(reader)
    doc.update(h, Cell("l", lambda env: 6), lazy=True)
    doc.evaluate_all()
    assert doc.ready(h) is None
    assert doc.get_value(h, "l") == 6


def test_notifications_tell_each_node_how_it_stands(doc, notices):
    a = doc.add_after(0, const("a", 1))
    b = doc.add_after(a, formula("b", lambda v: v, "a"))
    doc.get_value(b, "b")
    assert notices == [(a, Status.NODE_COMPUTING), (a, Status.NODE_NOT_COMPUTING),
                       (b, Status.NODE_COMPUTING), (b, Status.NODE_NOT_COMPUTING)]
    del notices[:]
    doc.update(a, const("a", 2))
    assert (b, Status.NODE_INVALID) in notices
    doc.register_notify(None)
    del notices[:]
    doc.get_value(b, "b")
    assert notices == []


def test_ready_notices_report_results_kept(doc, notices):
    doc.set_ready_notices(True)
    a = doc.add_after(0, const("a", "same"))
    b = doc.add_after(a, formula("b", lambda v: v + "!", "a"))
    doc.evaluate_all()
    del notices[:]
    doc.update(a, const("a", "same"))
    doc.evaluate_all()
    assert (b, Status.NODE_READY) in notices


class Step(depman.Action):
    """A chain link: yields `value` and names the next link under "%next"."""

    def __init__(self, value, following=None):
        super().__init__()
        self.value, self.following = value, following

    def invoke(self, env):
        result = {"v": self.value + read(env, "base", 0)}
        if self.following is not None:
            result["%next"] = self.following
        return result

    def get_defs(self):
        return ["v"]


def test_a_chain_takes_the_last_links_result(doc):
    base = doc.add_after(0, const("base", 100))
    h = doc.add_after(base, Step(1, Step(2, Step(3))))
    assert doc.get_value(h, "v") == 103
    doc.update(base, const("base", 200))
    assert doc.get_value(h, "v") == 203
    doc.clear_chain(h, 1)
    assert doc.get_value(h, "v") == 203


def test_queries_tell_who_reads_what(doc):
    a = doc.add_after(0, const("a", 1))
    b = doc.add_after(a, formula("b", lambda x, y: x + y, "a", "nowhere"))
    doc.evaluate_all()
    assert doc.get_precedents(b) == [("a", a), ("nowhere", 0)]
    assert doc.get_dependents(a) == [(b, "a")]
    assert doc.get_definers("a") == [a]
    graph = doc.dot_graph()
    assert graph.startswith("digraph") and f"n{a} -> n{b}" in graph


def test_dump_nodes_appends_to_a_file(doc, tmp_path):
    doc.add_after(0, const("a", 1))
    path = tmp_path / "nodes.txt"
    doc.dump_nodes(path)
    assert "Cell" in path.read_text()
    try:
        doc.dump_nodes(tmp_path / "missing" / "nodes.txt")
        raise AssertionError("no OSError")
    except OSError:
        pass


def test_a_batch_notifies_each_node_once_at_its_end(doc, notices):
    a = doc.add_after(0, const("a", 1))
    b = doc.add_after(a, formula("b", lambda v: v, "a"))
    doc.evaluate_all()
    del notices[:]
    with doc.batch():
        doc.update(a, const("a", 2))
        doc.update(a, const("a", 3))
        assert notices == []
    assert notices == [(b, Status.NODE_INVALID)]
    assert doc.get_value(b, "b") == 3


def test_disabled_deps_leave_readers_alone(doc):
    a = doc.add_after(0, const("a", 1))
    b = doc.add_after(a, formula("b", lambda v: v, "a"))
    doc.evaluate_all()
    doc.disable_deps()
    doc.update(a, const("a", 2))
    doc.enable_deps()
    assert doc.get_value(b, "b") == 1


def test_the_counters_count_the_work(doc):
    a = doc.add_after(0, const("a", 1))
    doc.add_after(a, formula("b", lambda v: v, "a"))
    doc.evaluate_all()
    stats = doc.get_stats()
    assert (stats.invocations, stats.lookups) == (2, 1)
    doc.reset_stats()
    assert (doc.get_stats().invocations, doc.get_stats().lookups) == (0, 0)


def test_the_enums_have_the_cpp_names_and_values():
    assert [(s.name, int(s)) for s in (Status.NODE_INVALID, Status.NODE_COMPUTING,
                                       Status.NODE_NOT_COMPUTING, Status.NODE_READY,
                                       Status.NODE_SYNC)] == [
        ("NODE_INVALID", 0), ("NODE_COMPUTING", 1), ("NODE_NOT_COMPUTING", 2),
        ("NODE_READY", 3), ("NODE_SYNC", 4)]
    assert [int(m) for m in (depman.ResolveMode.AT, depman.ResolveMode.BEFORE,
                             depman.ResolveMode.AT_OR_BEFORE)] == [0, 1, 2]
    assert [int(t) for t in (depman.ChangeTest.STRINGS, depman.ChangeTest.VALUES)] == [0, 1]
