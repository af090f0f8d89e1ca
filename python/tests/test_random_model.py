"""A randomized comparison with a small pure-Python model of the document:
random edits and reads, and every read must give what the model computes
from scratch. Values only; seeded, so a failure replays."""

import random

import pytest

import depman
from depman import ChangeTest

NAMES = "abcde"


class Formula(depman.Action):
    """name = constant + the sum of `inputs` (0 for a name nothing defines)."""

    def __init__(self, name, constant, inputs):
        super().__init__()
        self.name, self.constant, self.inputs = name, constant, inputs

    def invoke(self, env):
        total = self.constant
        for name in self.inputs:
            values = env.lookup(name)
            total += values[name] if values is not None else 0
        return {self.name: total}

    def get_defs(self):
        return [self.name]


class Model:
    """The document as a list of (handle, formula), evaluated from scratch."""

    def __init__(self):
        self.nodes = []

    def index(self, handle):
        return next(i for i, (h, _) in enumerate(self.nodes) if h == handle)

    def value(self, handle):
        results = []
        for node, formula in self.nodes:
            total = formula.constant
            for name in formula.inputs:
                total += next((r for n, r in reversed(results) if n == name), 0)
            results.append((formula.name, total))
            if node == handle:
                return total
        raise KeyError(handle)


def random_formula(rng):
    inputs = rng.sample(NAMES, rng.randint(0, 2))
    return Formula(rng.choice(NAMES), rng.randint(-5, 5), inputs)


@pytest.mark.parametrize("seed, change_test", [(1, ChangeTest.STRINGS), (2, ChangeTest.VALUES),
                                               (3, ChangeTest.VALUES)])
def test_reads_agree_with_the_model(seed, change_test):
    rng = random.Random(seed)
    model = Model()
    with depman.Depman() as doc:
        doc.set_change_test(change_test)
        for step in range(1500):
            handles = [h for h, _ in model.nodes]
            op = rng.random()
            if not handles or op < 0.3:
                formula = random_formula(rng)
                at = rng.choice(handles) if handles else 0
                if rng.random() < 0.5:
                    h = doc.add_after(at, formula, lazy=rng.random() < 0.2)
                    model.nodes.insert(model.index(at) + 1 if handles else 0, (h, formula))
                else:
                    h = doc.add_before(at, formula, lazy=rng.random() < 0.2)
                    model.nodes.insert(model.index(at) if handles else 0, (h, formula))
            elif op < 0.45:
                h = rng.choice(handles)
                doc.remove(h)
                del model.nodes[model.index(h)]
            elif op < 0.65:
                h = rng.choice(handles)
                formula = random_formula(rng)
                doc.update(h, formula, lazy=rng.random() < 0.2)
                model.nodes[model.index(h)] = (h, formula)
            elif op < 0.7:
                doc.evaluate_all()
            else:
                h = rng.choice(handles)
                name = model.nodes[model.index(h)][1].name
                expected = model.value(h)
                assert doc.get_value(h, name) == expected, f"seed {seed}, step {step}"
                before = doc.get_stats().invocations
                assert doc.get_value(h, name) == expected
                assert doc.get_stats().invocations == before, "a second read ran an action"
            assert doc.get_handles() == [h for h, _ in model.nodes]
