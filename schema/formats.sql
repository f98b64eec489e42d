-- The common SEED data formats. code is the SEED encoding format code
-- (blockette 1000); id starts at 1 because a comp_type of 0 means "not found".
-- Logical channels find a format by a LIKE pattern on its name: the words
-- STEIM1 and STEIM2 become 'Steim-1%' and 'Steim-2%', which must each match
-- one name only.
INSERT INTO D_Format (id, name, code) VALUES
  (1, 'ASCII text', 0),
  (2, '16-bit integer', 1),
  (3, '24-bit integer', 2),
  (4, '32-bit integer', 3),
  (5, 'IEEE floating point', 4),
  (6, 'IEEE double precision floating point', 5),
  (7, 'Steim-1 integer compression', 10),
  (8, 'Steim-2 integer compression', 11),
  (9, 'GEOSCOPE multiplexed 24-bit integer', 12),
  (10, 'GEOSCOPE multiplexed 16-bit gain ranged, 3-bit exponent', 13),
  (11, 'GEOSCOPE multiplexed 16-bit gain ranged, 4-bit exponent', 14),
  (12, 'US National Network compression', 15),
  (13, 'CDSN 16-bit gain ranged', 16),
  (14, 'Graefenberg 16-bit gain ranged', 17),
  (15, 'IPG-Strasbourg 16-bit gain ranged', 18),
  (16, 'Steim-3 integer compression', 19),
  (17, 'SRO gain ranged', 30),
  (18, 'HGLP', 31),
  (19, 'DWWSSN gain ranged', 32),
  (20, 'RSTN 16-bit gain ranged', 33);
