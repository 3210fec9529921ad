#!/usr/bin/python3
"""An SMTP server that fails on purpose, on 127.0.0.1 and a free port.
The mode is "<step>-<code>" (step: greet, ehlo, auth, noop, mail, rcpt,
data, dot) to answer that step with that code, "mail2-<code>" to answer
every MAIL FROM after the first of a connection so (closing the connection
after a 421, as a server does that drops an idle client), or one of: silent
(never greets), silent-after-dot (never answers the final dot), drop-data
(closes the connection in the middle of the message), trickle (sends every
reply one byte every half second, so each reply arrives in time but the
whole mail takes far longer), noauth (offers no AUTH), close-after-mail
(closes the connection without a word once the first mail is accepted),
mail2-close (closes it without a reply at the second MAIL FROM). A step's
mode may end in ":text", the words of the refusal, as a real server words
it ("rcpt-504:5.5.2 <vm>: Helo command rejected"). A second argument names a
file that gets a line for each connection (CONNECT), each command's verb (no
SASL lines) and each message received in full (MESSAGE), written before the
reply. Prints "PORT n" when it listens."""
import asyncio
import sys

MODE, _, TEXT = sys.argv[1].partition(":")
TRANSCRIPT = sys.argv[2] if len(sys.argv) > 2 else None
STEP, _, CODE = MODE.rpartition("-") if MODE[-3:].isdigit() else (MODE, "", "")
TEXT = TEXT or None
HOUR = 3600


def note(event):
    if TRANSCRIPT:
        with open(TRANSCRIPT, "a") as f:
            f.write(event + "\n")


def answer(step, good):
    if STEP != step:
        return good
    return CODE + " " + (TEXT or step + " refused by the test server")


async def handle(reader, writer):
    async def send(text):
        data = (text + "\r\n").encode()
        if MODE != "trickle":
            writer.write(data)
            return
        try:
            for i in range(len(data)):
                writer.write(data[i : i + 1])
                await writer.drain()
                await asyncio.sleep(0.5)
        except ConnectionError:
            pass  # the client gave up, which is what this mode is for

    note("CONNECT")
    if MODE == "silent":
        await asyncio.sleep(HOUR)
    await send(answer("greet", "220 faulty test server"))
    in_data = False
    data_bytes = 0
    mails = 0  # MAIL FROM commands on this connection
    auth_lines = 0  # SASL continuation lines still to come
    while True:
        line = await reader.readline()
        if not line:
            break
        if auth_lines > 0:
            auth_lines -= 1
            await send("334 UGFzc3dvcmQ6" if auth_lines > 0 else answer("auth", "235 ok"))
            await writer.drain()
            continue
        if in_data:
            data_bytes += len(line)
            if MODE == "drop-data" and data_bytes > 300:
                writer.close()
                return
            if line == b".\r\n":
                in_data = False
                note("MESSAGE")
                if MODE == "silent-after-dot":
                    await asyncio.sleep(HOUR)
                await send(answer("dot", "250 accepted"))
                if MODE == "close-after-mail":
                    await writer.drain()
                    break
            continue
        command = line.decode(errors="replace").strip().upper()
        note(command.split(" ")[0] if command else "")
        if command.startswith("EHLO"):
            auth = "" if MODE == "noauth" else "250-AUTH PLAIN LOGIN\r\n"
            await send(answer("ehlo", "250-faulty\r\n" + auth + "250 8BITMIME"))
        elif command.startswith("HELO"):
            await send(answer("ehlo", "250 faulty"))
        elif command.startswith("AUTH"):
            words = command.split()
            auth_lines = (2 if words[1] == "LOGIN" else 1) - (1 if len(words) > 2 else 0)
            await send("334 " if auth_lines > 0 else answer("auth", "235 ok"))
        elif command.startswith("MAIL"):
            mails += 1
            if MODE == "mail2-close" and mails > 1:
                break
            if STEP == "mail2" and mails > 1:
                await send(CODE + " 4.4.2 second mail refused by the test server")
                if CODE == "421":
                    await writer.drain()
                    break
            else:
                await send(answer("mail", "250 sender ok"))
        elif command.startswith("RCPT"):
            await send(answer("rcpt", "250 recipient ok"))
        elif command == "DATA":
            reply = answer("data", "354 go ahead")
            in_data = reply.startswith("354")
            await send(reply)
        elif command == "NOOP":
            await send(answer("noop", "250 ok"))
        elif command == "QUIT":
            await send("221 bye")
            break
        else:
            await send("250 ok")
        await writer.drain()
    writer.close()


async def main():
    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    await server.serve_forever()


asyncio.run(main())
