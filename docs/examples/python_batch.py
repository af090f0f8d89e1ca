"""A batch as a with block: the edits inside it invalidate at once, but every
node hears NODE_INVALID once, when the block ends."""

import depman


class Cell(depman.Action):
    """name = formula(value of `source`), or formula(0) without a source."""

    def __init__(self, name, source, formula):
        super().__init__()
        self.name, self.source, self.formula = name, source, formula

    def invoke(self, env):
        values = env.lookup(self.source) if self.source else None
        return {self.name: self.formula(values[self.source] if values else 0)}

    def get_defs(self):
        return [self.name]


with depman.Depman() as doc:
    doc.register_notify(lambda h, status: print(f"  node {h}: {status.name}"))
    base = doc.add_after(0, Cell("base", None, lambda _: 100))
    tax = doc.add_after(base, Cell("tax", "base", lambda b: b // 4))
    net = doc.add_after(tax, Cell("net", "tax", lambda t: 1000 - t))
    doc.evaluate_all()
    doc.reset_stats()

    print("three edits of base in a batch")
    with doc.batch():
        for amount in (200, 300, 400):
            doc.update(base, Cell("base", None, lambda _, a=amount: a))
        print("  (nothing sent yet)")
    print("net =", doc.get_value(net, "net"))
    print(doc.get_stats())
