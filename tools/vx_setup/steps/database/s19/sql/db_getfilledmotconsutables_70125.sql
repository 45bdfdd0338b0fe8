CREATE PROCEDURE GetFilledMotconsuTables
  @MotconsuId int
AS
BEGIN
  SET NOCOUNT ON
  DECLARE @TableName varchar(60), @Sql nvarchar(4000), @Found int, @Res varchar(8000)
  SET @Res = ''
  DECLARE EditorTables CURSOR LOCAL FAST_FORWARD FOR
    SELECT DISTINCT E.TABLE_NAME
      FROM EDITOR_TABLES E
      JOIN METAFIELD M ON M.TABLE_NAME = E.TABLE_NAME AND M.FIELD_NAME = 'MOTCONSU_ID'
  OPEN EditorTables
  FETCH NEXT FROM EditorTables INTO @TableName
  WHILE @@FETCH_STATUS = 0
  BEGIN
    SET @Found = 0
    SET @Sql = N'IF EXISTS (SELECT * FROM ' + QUOTENAME(@TableName) + N' WHERE MOTCONSU_ID = @Id) SET @Found = 1'
    EXEC sp_executesql @Sql, N'@Id int, @Found int OUTPUT', @Id = @MotconsuId, @Found = @Found OUTPUT
    IF @Found = 1
      SET @Res = @Res + @TableName + ';'
    FETCH NEXT FROM EditorTables INTO @TableName
  END
  CLOSE EditorTables
  DEALLOCATE EditorTables
  SELECT CAST(@Res AS text) AS FilledTables
END
