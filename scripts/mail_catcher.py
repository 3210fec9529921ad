#!/usr/bin/python3
"""A local mail catcher for the demo: an SMTP server on 127.0.0.1 that stores
every mail it receives as an .eml file. Prints its port on the first line of
standard output, then serves until it is terminated."""

import argparse
import asyncio
import itertools
import pathlib
import signal
import socket
import sys
import time

from aiosmtpd.controller import Controller


class StoreAsEml:
    def __init__(self, folder: pathlib.Path):
        self.folder = folder
        self.counter = itertools.count(1)

    async def handle_DATA(self, server, session, envelope):
        stamp = time.strftime("%Y%m%d-%H%M%S")
        name = self.folder / f"{stamp}-{next(self.counter):04d}.eml"
        name.write_bytes(envelope.original_content or envelope.content)
        return "250 Message accepted for delivery"


def free_port() -> int:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("folder", help="where the received mails are stored")
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    args = parser.parse_args()

    folder = pathlib.Path(args.folder)
    folder.mkdir(parents=True, exist_ok=True)
    port = args.port or free_port()
    controller = Controller(StoreAsEml(folder), hostname="127.0.0.1", port=port)
    controller.start()
    print(port, flush=True)

    stop = asyncio.Event()
    loop = asyncio.new_event_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, stop.set)
    try:
        loop.run_until_complete(stop.wait())
    finally:
        controller.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
