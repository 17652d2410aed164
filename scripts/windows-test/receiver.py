"""A score-board receiver for scripts/test-windows: answers on 127.0.0.1, writes each
request's line and agent to the file named by its first argument, and prints its port."""
import http.server
import sys


class Receiver(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[1], "a", encoding="latin-1") as out:
            out.write(f"{self.path}\n{self.headers.get('User-Agent', '')}\n")
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Receiver)
print(server.server_address[1], flush=True)
server.serve_forever()
