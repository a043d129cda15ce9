// /canvas.html, written into the export as it stands here (no build step touches it). It is
// served under a fixed policy of its own (src/pages: inline script and style only, nothing
// outside, a sandbox) and waits for the frame's parent to send the HTML to show, which then
// replaces the whole document, scripts included.
export const CANVAS_PAGE_HTML = `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="robots" content="noindex">
<title>Kivo Canvas</title>
</head>
<body>
<script>
addEventListener('message', function show(event) {
  if (event.source !== parent || typeof event.data !== 'string') return;
  removeEventListener('message', show);
  document.open();
  document.write(event.data);
  document.close();
});
</script>
</body>
</html>
`;
