if not exists(select * from sys.database_principals where name = '_ORV_IDS')
  create user [_ORV_IDS] without login with default_schema = dbo
go
grant create table to [_ORV_IDS]
go
grant alter, insert, delete, update on schema::dbo to [_ORV_IDS]
go
