"""An action written in Python: a cell "name = formula(inputs)" that reads its
inputs through the environment, tells its names, and hears when it goes."""

import depman


class Formula(depman.Action):
    def __init__(self, name, inputs, formula):
        super().__init__()
        self.name, self.inputs, self.formula = name, inputs, formula

    def invoke(self, env):
        args = []
        for input_name in self.inputs:
            values = env.lookup(input_name)  # None when no earlier node defines it
            args.append(values[input_name] if values else 0)
        return {self.name: self.formula(*args)}

    def get_defs(self):
        return [self.name]

    def release(self):
        print("released", self.name)


def notice(handle, status):
    print(f"  node {handle}: {status.name}")


with depman.Depman() as doc:
    doc.register_notify(notice)
    price = doc.add_after(0, Formula("price", [], lambda: 120))
    qty = doc.add_after(price, Formula("qty", [], lambda: 3))
    total = doc.add_after(qty, Formula("total", ["price", "qty"], lambda p, q: p * q))

    print("total =", doc.get_value(total, "total"))
    print("reads:", doc.get_precedents(total))

    print("update qty")
    doc.update(qty, Formula("qty", [], lambda: 4))
    print("total =", doc.get_value(total, "total"))
    print("result:", doc.get_all_values(total))
    print("leaving the with block")
print("done")
