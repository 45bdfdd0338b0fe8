create procedure dbo.ids_select_all
with execute as '_ORV_IDS'
as
begin
  set nocount on
  declare @method int, @key varchar(30), @name sysname, @sql nvarchar(4000), @value int
  set @method = dbo.ids_get_method()
  if @method = 1
  begin
    select KEY_NAME, LAST_VALUE from dbo.ID_VALUES order by KEY_NAME
    return 0
  end
  if @method = 2
  begin
    select KEY_NAME, convert(int, ident_current('dbo.' + TABLE_NAME)) LAST_VALUE
    from dbo.ID_VALUES_IDENT order by KEY_NAME
    return 0
  end
  if @method = 3
  begin
    select q.KEY_NAME, convert(int, s.current_value) LAST_VALUE
    from dbo.ID_VALUES_SEQ q left join sys.sequences s on s.name = q.SEQ_NAME
    order by q.KEY_NAME
    return 0
  end
  raiserror (100000, 16, 1, 'ids_select_all: invalid method')
  return -1
end
