/*
 * Implements the Python Result type as a read-only mapping over a library Dictionary, and turns
 * what an invoke returns back into a Dictionary. Each accessor builds fresh Python objects through
 * ToPython, so every keys(), values() or items() call returns a new list. Lookups find only str
 * keys: any other key simply misses, while ToDictionary rejects it.
 */
#include "results.hpp"

#include "bindings.hpp"
#include "values.hpp"

namespace depman::python {

namespace {

// A non-str key raises TypeError naming its type; an int key gives "a result's keys must be str,
// not int".
std::wstring KeyOf(py::handle key) {
  if (!PyUnicode_Check(key.ptr())) {
    throw py::type_error("a result's keys must be str, not " +
                         std::string(py::str(py::type::of(key).attr("__name__"))));
  }
  return key.cast<std::wstring>();
}

py::list Keys(const ResultView& view) {
  py::list keys;
  for (const auto& [name, value] : view.Values()) keys.append(py::cast(std::wstring_view(name)));
  return keys;
}

py::list Values(const ResultView& view) {
  py::list values;
  for (const auto& [name, value] : view.Values()) values.append(ToPython(value));
  return values;
}

py::list Items(const ResultView& view) {
  py::list items;
  for (const auto& [name, value] : view.Values()) {
    items.append(py::make_tuple(py::cast(std::wstring_view(name)), ToPython(value)));
  }
  return items;
}

// A non-str key falls through to KeyError, as a dict lacking that key would, rather than
// TypeError.
py::object GetItem(const ResultView& view, py::handle key) {
  if (PyUnicode_Check(key.ptr())) {
    if (const ObjectRef* value = view.Values().Find(key.cast<std::wstring>())) {
      return ToPython(*value);
    }
  }
  throw py::key_error(py::repr(key));
}

py::object Get(const ResultView& view, py::handle key, py::object fallback) {
  if (!PyUnicode_Check(key.ptr())) return fallback;
  const ObjectRef* value = view.Values().Find(key.cast<std::wstring>());
  return value != nullptr ? ToPython(*value) : fallback;
}

bool Contains(const ResultView& view, py::handle key) {
  return PyUnicode_Check(key.ptr()) && view.Values().Contains(key.cast<std::wstring>());
}

std::string Repr(const ResultView& view) {
  py::dict copy;
  for (const auto& [name, value] : view.Values())
    copy[py::cast(std::wstring_view(name))] = ToPython(value);
  return "Result(" + std::string(py::repr(copy)) + ")";
}

}  // namespace

py::object ToResult(DictionaryRef values) {
  if (values == nullptr) return py::none();
  return py::cast(ResultView(std::move(values)));
}

DictionaryRef ToDictionary(py::handle mapping) {
  if (mapping.is_none()) return nullptr;
  // An existing Result is copied entry by entry, so the returned dictionary never is the one
  // behind that Result.
  if (py::isinstance<ResultView>(mapping)) {
    auto copy = std::make_shared<Dictionary>();
    for (const auto& [name, value] : mapping.cast<const ResultView&>().Values()) {
      copy->Set(name, value);
    }
    return copy;
  }
  // Any object with an items() method counts as a mapping; its items are read as (key, value)
  // tuples.
  if (!PyDict_Check(mapping.ptr()) && !py::hasattr(mapping, "items")) {
    throw py::type_error("invoke must return a mapping from str to values, not " +
                         std::string(py::str(py::type::of(mapping).attr("__name__"))));
  }
  const py::object items = PyDict_Check(mapping.ptr())
                               ? py::reinterpret_borrow<py::dict>(mapping).attr("items")()
                               : mapping.attr("items")();
  // py::len_hint gives 0 when no length is known, so the count only presizes the dictionary.
  auto values = std::make_shared<Dictionary>(static_cast<std::size_t>(py::len_hint(mapping)));
  for (py::handle item : items) {
    const auto pair = py::reinterpret_borrow<py::tuple>(item);
    values->Set(KeyOf(pair[0]), ToHost(pair[1]));
  }
  return values;
}

void BindResults(py::module_& module) {
  // __eq__ builds a dict from items() and compares it with the other object, so a Result equals a
  // plain dict with the same entries; __iter__ walks a snapshot list of keys.
  py::class_<ResultView>(module, "Result",
                         "A node's result: a read-only mapping from name to value.")
      .def("__getitem__", &GetItem, py::arg("name"))
      .def("get", &Get, py::arg("name"), py::arg("default") = py::none())
      .def("__contains__", &Contains, py::arg("name"))
      .def("__len__", [](const ResultView& view) { return view.Values().Count(); })
      .def("__iter__", [](const ResultView& view) { return py::iter(Keys(view)); })
      .def("keys", &Keys)
      .def("values", &Values)
      .def("items", &Items)
      .def("__eq__", [](const ResultView& view,
                        py::handle other) { return py::dict(py::iter(Items(view))).equal(other); })
      .def("__repr__", &Repr);
}

}  // namespace depman::python
