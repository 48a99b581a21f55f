"""Photos from the web as the scenarios serve them: servers on 127.0.0.1 that hold
their answers, and the Add URL sheet worked as a user works it."""
import socket
import threading
from pathlib import Path

import desktop as d


class SilentServer:
    """Accepts connections on 127.0.0.1 and never answers them."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.held = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            self.held.append(connection)
            self._accepted(connection)

    def _accepted(self, connection):
        """What becomes of a connection once held: nothing, here."""

    def stop(self):
        self.listener.close()
        for connection in self.held:
            connection.close()


class GatedServer(SilentServer):
    """Holds every request on 127.0.0.1 until opened, then answers each with the photo."""

    def __init__(self, photo):
        self.body = Path(photo).read_bytes()
        self.opened = threading.Event()
        super().__init__()

    def _accepted(self, connection):
        threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection):
        self.opened.wait()
        try:
            connection.recv(65536)
            connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
                               b"Content-Length: %d\r\nConnection: close\r\n\r\n"
                               % len(self.body) + self.body)
        except OSError:
            pass


def add_web_photo(session, widgets, lumisk, url):
    window = session.wait_window("— Photo Catalog")
    window.activate()
    before = set(session.window_ids())
    widgets.choose_menu(lumisk.pid, widgets.window(lumisk.pid, "Photo Catalog"),
                        ["Photos", "Add URL…"])
    sheet = session.wait_opened(before, "the Add URL sheet", "^Photo Address$")
    sheet.activate()
    session.type(url)
    session.key("Return")
