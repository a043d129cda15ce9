// Markdown from a model, as HTML that is safe to put into a page that can run native commands.
// GitHub's extensions (tables, strikethrough, autolinks, task lists, footnotes) are rendered;
// raw HTML in the text is shown as text, never as markup. Links may go only to http, https,
// mailto and tel addresses and open in a new window without the opener. Images are drawn only
// where the page's content policy lets them load (data:image and blob: addresses, and those of
// the page's own origin); any other image is drawn as its alt text, linked to its address.
//
// This is the one entry the rest of the page imports. The renderer (markdown_render.ts) draws the
// extensions and footnotes (markdown_footnotes.ts), its HTML checked against an allow-list
// (markdown_sanitise.ts); a growing reply is drawn as a draft that keeps its closed blocks
// (markdown_draft.ts), some of them in pieces (markdown_pieces.ts), drawn again where a
// definition changes them (markdown_definitions.ts); a long finished reply's last blocks can be
// read apart from the rest (markdown_tail.ts).
export { draft_goes_on, new_markdown_draft, render_markdown_draft, render_markdown_more, render_markdown_parts, type MarkdownDraft } from './markdown_draft';
export { may_define_footnotes } from './markdown_footnotes';
export { part_html, type CodePart, type MarkdownPart, type ParagraphPart, type TablePart } from './markdown_pieces';
export { render_markdown } from './markdown_render';
export { escape_html, is_known_safe_html, plain_text_html, sanitise_html, take_page_needed } from './markdown_sanitise';
export { tail_start } from './markdown_tail';
