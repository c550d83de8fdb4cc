// Library records as the backend answers them, for the browser cases.
export const T = "2024-05-01T10:00:00.000Z";
export const host = (id, name, extra = {}) => ({
  id,
  group_id: "g1",
  name,
  hostname: `${id}.example.test`,
  port: 22,
  username: "root",
  auth_type: "password",
  key_path: null,
  key_id: null,
  require_biometrics: false,
  tunnel_type: "none",
  sort_order: 0,
  created_at: T,
  updated_at: T,
  deleted_at: null,
  ...extra,
});
export const group = (id, name = id) => ({
  id,
  name,
  parent_id: null,
  sort_order: 0,
  created_at: T,
  updated_at: T,
  deleted_at: null,
});
