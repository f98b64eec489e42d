-- Station ABC of network XX: three epochs, a gap in 1997.
insert into Station(sta,net,lat,lon,elev,staname,nb_sensor,nb_filamp,nb_digi,nb_data,ondate,offdate) values
  ('ABC','XX',46.5,7.25,1020,'Alpha',0,0,0,0,'1990/01/01 00:00:00','1995/01/01 00:00:00'),
  ('ABC','XX',46.5,7.25,1020,'Alpha',0,0,0,0,'1995/01/01 00:00:00','1997/01/01 00:00:00'),
  ('ABC','XX',46.5,7.25,1020,'Alpha',0,0,0,0,'1998/01/01 00:00:00','2000/01/01 00:00:00');
