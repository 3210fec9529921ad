#!/usr/bin/python3
"""A real SMTP server for the mail tests, on 127.0.0.1 and a free port:
aiosmtpd with STARTTLS and AUTH (one accepted user). Every message goes into
the folder as mailNNN.eml, its envelope and session as mailNNN.json; the
number of connections so far is kept in connections.txt. With --no-tls it
offers no STARTTLS and takes AUTH in clear. Prints "PORT n"
when it listens; ends on SIGTERM."""
import argparse
import asyncio
import json
import os
import ssl

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "mail%03d" % self.count)
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        login = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else None
        with open(base + ".json", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos,
                       "tls": session.ssl is not None, "login": login}, f)
        return "250 2.0.0 stored as mail%03d" % self.count


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dir", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--no-tls", action="store_true")
    args = parser.parse_args()

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    store = Store(args.dir)
    connections = [0]

    def authenticate(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword)
              and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        # handled=False lets aiosmtpd send its 535 itself.
        return AuthResult(success=ok, handled=False, auth_data=auth_data if ok else None)

    def factory():
        connections[0] += 1
        with open(os.path.join(args.dir, "connections.txt"), "w") as f:
            f.write(str(connections[0]))
        return SMTP(store, hostname="qv-test-smtp", tls_context=None if args.no_tls else context,
                    require_starttls=False, authenticator=authenticate,
                    auth_require_tls=not args.no_tls)

    async def serve():
        server = await asyncio.get_running_loop().create_server(factory, "127.0.0.1", 0)
        print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
