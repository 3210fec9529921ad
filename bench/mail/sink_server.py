#!/usr/bin/python3
"""A minimal SMTP sink for the mail benchmark: accepts everything on
127.0.0.1 and a free port, no TLS, no AUTH; keeps nothing. Prints "PORT n"."""
import asyncio


async def handle(reader, writer):
    writer.write(b"220 sink\r\n")
    in_data = False
    while True:
        line = await reader.readline()
        if not line:
            break
        if in_data:
            if line == b".\r\n":
                in_data = False
                writer.write(b"250 ok\r\n")
            continue
        command = line[:4].upper()
        if command == b"EHLO":
            writer.write(b"250-sink\r\n250 8BITMIME\r\n")
        elif command == b"DATA":
            in_data = True
            writer.write(b"354 go\r\n")
        elif command == b"QUIT":
            writer.write(b"221 bye\r\n")
            break
        else:
            writer.write(b"250 ok\r\n")
        await writer.drain()
    writer.close()


async def main():
    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
