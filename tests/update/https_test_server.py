"""An https server on 127.0.0.1 for the update-check tests, with the certificate and key given.
It answers every request with the text given, or with a 302 redirect to the address given.
Prints its port on the first line, then serves until it is killed.

    python3 https_test_server.py CERT.pem KEY.pem answer TEXT
    python3 https_test_server.py CERT.pem KEY.pem redirect ADDRESS
"""
import http.server
import ssl
import sys

certificate, key, mode, value = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        body = value.encode() if mode == "answer" else b""
        self.send_response(200 if mode == "answer" else 302)
        if mode == "redirect":
            self.send_header("Location", value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    do_GET = do_POST = answer

    def log_message(self, *arguments):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(certificate, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
