create function dbo.ids_get_method()
returns int
with execute as '_ORV_IDS'
as
begin
  declare @values bit, @ident bit, @seq bit
  set @values = case when object_id('dbo.ID_VALUES', 'U') is null then 0 else 1 end
  set @ident = case when object_id('dbo.ID_VALUES_IDENT', 'U') is null then 0 else 1 end
  set @seq = case when object_id('dbo.ID_VALUES_SEQ', 'U') is null then 0 else 1 end
  if @values = 1 and @ident = 0 and @seq = 0 return 1
  if @values = 0 and @ident = 1 and @seq = 0 return 2
  if @values = 0 and @ident = 0 and @seq = 1 return 3
  return -1
end
