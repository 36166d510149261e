// A privilege list as a record holds it ({"items": [{uid|gid, enabled}]}): the ids it chooses.
// No browser globals: Node loads it too.
export function storedIds(list, idKey) {
  const items = list && Array.isArray(list.items) ? list.items : [];
  return items.filter((item) => item.enabled !== false).map((item) => Number(item[idKey]));
}
