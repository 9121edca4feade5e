// rtttl-parse's reading of a ringtone, as JSON.
const fs = require("fs");
const rtttl = require("rtttl-parse");
const text = fs.readFileSync(process.argv[2], "utf8").trim();
fs.writeFileSync(process.argv[3], JSON.stringify(rtttl.parse(text)));
