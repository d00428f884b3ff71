"""An https server on 127.0.0.1 for the update-check tests, with a certificate of its own.
Makes a one-day certificate for 127.0.0.1 (certificate.pem, key.pem) in the folder given,
prints its port on the first line once it listens, then serves until it is killed:
a request for /answer/TEXT is answered with TEXT, one for /redirect/ADDRESS with a 302
redirect to ADDRESS (each escaped as a URL's parameters are).

    python3 https_test_server.py FOLDER
"""
import http.server
import os
import ssl
import subprocess
import sys
import urllib.parse

folder = sys.argv[1]
certificate = os.path.join(folder, "certificate.pem")
key = os.path.join(folder, "key.pem")

# The name is given as an address and as a DNS name: OpenSSL matches the address, wine's
# WinINet compares the names' text.
subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1",
                "-keyout", key, "-out", certificate],
               check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        redirect = self.path.startswith("/redirect/")
        value = urllib.parse.unquote(self.path.removeprefix("/redirect/" if redirect else "/answer/"))
        body = b"" if redirect else value.encode()
        self.send_response(302 if redirect else 200)
        if redirect:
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
