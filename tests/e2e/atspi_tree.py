"""Prints, as JSON, every application on the accessibility bus with the role and name of each
node of its tree: [{"name": ..., "nodes": [[role, name], ...]}, ...]. Run with the system python
(it has the Atspi bindings) and the session bus of the test in the environment."""

import json

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

NODE_LIMIT = 5000


def nodes_of(root):
    found = []
    pending = [root]
    while pending and len(found) < NODE_LIMIT:
        node = pending.pop()
        if node is None:
            continue
        found.append([node.get_role_name(), node.get_name()])
        pending.extend(node.get_child_at_index(i) for i in reversed(range(node.get_child_count())))
    return found


desktop = Atspi.get_desktop(0)
applications = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
print(json.dumps([{"name": app.get_name(), "nodes": nodes_of(app)} for app in applications if app is not None]))
