#!/usr/bin/python3
"""Reads one message with Python's email package and prints what a mail
client would see, as JSON: decoded headers and every part with its bytes."""
import base64
import binascii
import email
import email.policy
import json
import sys


def addresses(msg, name):
    header = msg[name]
    if header is None:
        return []
    return [{"name": a.display_name, "address": a.addr_spec} for a in header.addresses]


def main():
    with open(sys.argv[1], "rb") as f:
        msg = email.message_from_bytes(f.read(), policy=email.policy.default)
    defects = [type(d).__name__ for d in msg.defects]
    for name in msg.keys():
        defects += [type(d).__name__ for d in msg[name].defects]
    parts = []
    for part in msg.walk():
        defects += [type(d).__name__ for d in part.defects]
        for name in part.keys():
            defects += [type(d).__name__ for d in getattr(part[name], "defects", ())]
        entry = {"type": part.get_content_type()}
        if part.is_multipart():
            entry["multipart"] = True
        else:
            payload = part.get_payload(decode=True) or b""
            if (part["content-transfer-encoding"] or "").lower() == "quoted-printable":
                # The email package turns CR LF into LF when it decodes; the
                # line ends on the wire are what we check, so decode by hand.
                raw = part.get_payload(decode=False)
                payload = binascii.a2b_qp(raw.encode("ascii"))
            entry["bytes"] = base64.b64encode(payload).decode("ascii")
            entry["filename"] = part.get_filename()
            # What a reader without RFC 2231 takes: Content-Type's name.
            name = part.get_param("name")
            entry["type_name"] = name if isinstance(name, str) or name is None else None
            entry["disposition"] = part.get_content_disposition()
            entry["cid"] = part["content-id"]
            entry["charset"] = part.get_content_charset()
            entry["encoding"] = part["content-transfer-encoding"]
        parts.append(entry)
    out = {
        "subject": str(msg["subject"]) if msg["subject"] is not None else None,
        "from": addresses(msg, "from"),
        "to": addresses(msg, "to"),
        "cc": addresses(msg, "cc"),
        "reply_to": addresses(msg, "reply-to"),
        "has_bcc": msg["bcc"] is not None,
        "date": str(msg["date"]) if msg["date"] is not None else None,
        "date_valid": msg["date"] is not None and msg["date"].datetime is not None,
        "message_id": str(msg["message-id"]) if msg["message-id"] is not None else None,
        "mime_version": str(msg["mime-version"]) if msg["mime-version"] is not None else None,
        "defects": defects,
        "parts": parts,
    }
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
