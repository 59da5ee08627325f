"""Children that keep their parents alive.

A parent of the event model owns its children (an event its counters, a counter its modules, ...): in
C++ a child's pointer is valid as long as its parent is. In Python nothing says so, and an expression
such as ``next(iter(events[0]))`` drops the event while its counter is still in use, which then points
into freed memory: wrong values, or a crash. So every child that the package or the C++ methods hand
out holds a reference to the Python object of its parent, which then lives as long as the child does.

cppyy does this by itself for the methods that return a reference (``GetTrigger()``, ``GetSignal()``)
and for data members; here the same lifeline is asked for on the methods that return a pointer to a
child (``GetCounter``, ``MakeModule``, ``HasChannel``) or an iterator into a parent's list
(``CountersBegin``), and iteration sets it on each child it yields (``keep_parent``).
"""

from ._library import ROOT, md


def _model_classes():
    """The classes of the event model: their names in the dictionary, and their Python classes."""
    return {"md::Event": md.Event, "md::Trigger": md.Trigger, "md::Counter": md.Counter, "md::Module": md.Module,
            "md::Channel": md.Channel, "md::Signal": md.Signal, "md::RawSample": md.RawSample,
            "md::Trace<char>": md.Trace["char"], "md::Pos": md.Pos}


# The attribute under which cppyy keeps a returned object's lifeline; one attribute for both ways, so
# that a child holds one reference to its parent, however it was reached.
_LIFELINE = "__lifeline"


def keep_parent(child, parent):
    """Makes `child`, the Python object of a C++ child of `parent`, keep `parent` alive; returns `child`."""
    setattr(child, _LIFELINE, parent)
    return child


def _points_into_the_object(return_type):
    # A pointer or a reference to a part of the object, or an iterator over one of its lists. Values
    # (numbers, strings, a copied md::Pos) stand on their own.
    return return_type.endswith(("*", "&", "Iterator"))


def pythonize():
    """Asks cppyy for the lifeline on every method of the model's classes that returns into the object."""
    for name, python_class in _model_classes().items():
        for method in ROOT.TClass.GetClass(name).GetListOfMethods():
            method_name = method.GetName()
            # Operators (assignment gives the object itself) and constructors (a new object) are left out.
            if not method_name.isidentifier() or not _points_into_the_object(method.GetReturnTypeName()):
                continue
            overload = getattr(python_class, method_name, None)
            if overload is not None and hasattr(overload, "__set_lifeline__"):
                overload.__set_lifeline__ = True
