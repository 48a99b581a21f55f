"""Finds lumisk's widgets on the screen through the desktop's accessibility bus.

The harness acts as a user does, with clicks and keys at places on the screen;
this module only answers where a named button, menu item or field is, and
whether it is enabled, the way a screen reader sees the program. Qt answers
over the accessibility bus that at-spi-bus-launcher serves on the session bus.
"""
import os

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

from desktop import Failure, wait_until  # noqa: E402

# Programs that answer accessibility requests turn it on at start.
ENVIRONMENT = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", "QT_ACCESSIBILITY": "1"}

# A tree walk never goes deeper than this: menus, toolbars, inspectors and
# dialogs all sit well above it.
_MAX_DEPTH = 14


def plain(name):
    """A widget's name as the user reads it: without the ampersands of mnemonics."""
    return (name or "").replace("&&", "\0").replace("&", "").replace("\0", "&")


class Widget:
    def __init__(self, node):
        self.node = node
        # Where the widget was when found: items of tables and menus are made anew
        # on the program's side as it changes, and then no longer answer.
        self.place = None

    @property
    def name(self):
        return self.node.get_name() or ""

    @property
    def role(self):
        return self.node.get_role_name()

    def extents(self):
        e = self.node.get_extents(Atspi.CoordType.SCREEN)
        self.place = (e.x, e.y, e.width, e.height)
        return self.place

    def centre(self):
        try:
            x, y, w, h = self.extents()
        except Exception:
            if self.place is None:
                raise
            x, y, w, h = self.place
        return x + w // 2, y + h // 2

    def states(self):
        return self.node.get_state_set()

    def enabled(self):
        return self.states().contains(Atspi.StateType.ENABLED)

    def showing(self):
        x, y, w, h = self.extents()
        return self.states().contains(Atspi.StateType.SHOWING) and w > 0 and h > 0

    def checked(self):
        return self.states().contains(Atspi.StateType.CHECKED)

    def active(self):
        return self.states().contains(Atspi.StateType.ACTIVE)

    def selected(self):
        return self.states().contains(Atspi.StateType.SELECTED)

    def children(self):
        return [Widget(self.node.get_child_at_index(i)) for i in range(self.node.get_child_count())]

    def __repr__(self):
        return "%s [%s]" % (self.name, self.role)


class Widgets:
    """The widgets of one process, by name and role."""

    def __init__(self, desktop):
        self.desktop = desktop
        # The harness itself talks to the scenario's own session bus.
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = desktop.env["DBUS_SESSION_BUS_ADDRESS"]
        os.environ["DISPLAY"] = desktop.env["DISPLAY"]
        os.environ["XDG_RUNTIME_DIR"] = desktop.env["XDG_RUNTIME_DIR"]
        desktop.start("a11y-bus", ["/usr/libexec/at-spi-bus-launcher"])

    def application(self, pid):
        root = Atspi.get_desktop(0)
        for i in range(root.get_child_count()):
            app = root.get_child_at_index(i)
            try:
                if app and app.get_process_id() == pid:
                    # Popups come and go without telling: nothing is taken from a cache.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    app.clear_cache()
                    return Widget(app)
            except Exception:  # an application that went away while asked
                continue
        return None

    def find_all(self, pid, name=None, role=None, within=None, showing=True):
        """Widgets of the process whose name (exactly, or by a callable, either read
        without mnemonic ampersands) and role match."""
        start = within or self.application(pid)
        if start is None:
            return []
        found, queue = [], [(start, 0)]
        while queue:
            widget, depth = queue.pop(0)
            try:
                shown = plain(widget.name)
                matches = ((name is None or (name(shown) if callable(name)
                                             else shown == name)) and
                           (role is None or widget.role == role))
                if matches and (not showing or widget.showing()):
                    found.append(widget)
                if depth < _MAX_DEPTH:
                    queue.extend((child, depth + 1) for child in widget.children())
            except Exception:  # a widget destroyed during the walk
                continue
        return found

    def wait(self, pid, name=None, role=None, within=None, what=None):
        """The first matching widget shown on the screen, waited for."""
        return wait_until(lambda: self.find_all(pid, name, role, within),
                          what or "%r [%s]" % (name, role), interval=0.1)[0]

    def window(self, pid, title):
        """A top-level window of the process whose title holds title."""
        def shown():
            app = self.application(pid)
            for child in app.children() if app else []:
                try:
                    if title in plain(child.name) and child.showing():
                        return [child]
                except Exception:
                    continue
            return []
        return wait_until(shown, "the window %r" % title, interval=0.1)[0]

    def click(self, widget):
        """A click on the widget, once no other window covers it there, as a user makes sure
        of first."""
        x, y = widget.centre()
        window = self.x_window(widget)
        if window:
            self.desktop.click_in(window, x, y)
        else:
            self.desktop.click(x, y)

    def x_window(self, widget):
        """The managed window that shows the widget: the one of its process named as its
        top-level window; None for a popup's."""
        try:
            node = widget.node
            while node.get_parent() and node.get_parent().get_role_name() != "application":
                node = node.get_parent()
            name, pid = plain(node.get_name()), node.get_process_id()
        except Exception:  # a widget gone meanwhile
            return None
        for window, title in self.desktop.windows():
            if title.rstrip("*") == name.rstrip("*") and window.pid() == pid:
                return window
        return None

    def choose_menu(self, pid, window, path):
        """Clicks through a window's menu bar: path is the menu title, then item names."""
        bar = self.wait(pid, role="menu bar", within=window,
                        what="the menu bar of %r" % window.name)
        menu = self.wait(pid, name=path[0], role="menu item", within=bar)
        self.click(menu)
        for item in path[1:]:
            entry = self.wait(pid, name=item, role="menu item", within=menu,
                              what="the menu item %r" % item)
            if not entry.enabled():
                raise Failure("the menu item %r is disabled" % item)
            self.click(entry)
            menu = entry
